// The scenarios the explorer knows, in the order it runs them.
#ifndef REDAVIVU_TESTS_EXPLORE_SCENARIOS_H
#define REDAVIVU_TESTS_EXPLORE_SCENARIOS_H

#include <vector>

#include "world.h"

namespace explore {

// `cycles`: how many start, stop and join cycles the cycle scenarios run.
std::vector<Scenario> scenarios(int cycles);

}  // namespace explore

#endif  // REDAVIVU_TESTS_EXPLORE_SCENARIOS_H
