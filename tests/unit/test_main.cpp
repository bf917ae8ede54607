// The main of every unit test binary. The bridge keeps process-wide state
// that a test cannot undo (the VM it was loaded into, IDs resolved once, the
// thread units' references into the fake VM of the test that loaded it), so
// each test needs a process of its own. ctest runs one test per process;
// run directly with more than one test selected, the binary runs each
// selected test in a child process of its own and sums up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#ifdef GTEST_FLAG_SET
#define SET_FLAG(name, value) GTEST_FLAG_SET(name, value)
#define GET_FLAG(name) GTEST_FLAG_GET(name)
#else
#define SET_FLAG(name, value) (void)(::testing::GTEST_FLAG(name) = (value))
#define GET_FLAG(name) ::testing::GTEST_FLAG(name)
#endif

// "Suite." then "  Test  # GetParam() = ..." lines, as --gtest_list_tests
// prints them, into full names.
std::vector<std::string> parseListing(const std::string& listing) {
  std::vector<std::string> names;
  std::string suite;
  std::size_t begin = 0;
  while (begin < listing.size()) {
    std::size_t end = listing.find('\n', begin);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(begin, end - begin);
    begin = end + 1;
    const std::size_t comment = line.find("  #");
    if (comment != std::string::npos) line.resize(comment);
    if (line.empty()) continue;
    if (line[0] != ' ') {
      suite = line;  // keeps its trailing '.'
    } else {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return names;
}

// Runs `body` in a child process whose standard output and error go to
// `output`; returns the child's wait status.
template <typename Body>
int inChild(Body body, std::string* output) {
  int out[2];
  if (pipe(out) != 0) return -1;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    const int result = body();
    std::fflush(stdout);
    std::_Exit(result);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output->append(buffer, n);
  close(out[0]);
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

// The tests the command line selects, listed by a child so that the parent
// runs none itself.
std::vector<std::string> selectedTests() {
  std::string listing;
  inChild(
      [] {
        SET_FLAG(list_tests, true);
        return RUN_ALL_TESTS();
      },
      &listing);
  return parseListing(listing);
}

// Whether the test passed in a process of its own; its output is shown only
// when it did not.
bool passesAlone(const std::string& name) {
  std::string output;
  const int status = inChild(
      [&name] {
        SET_FLAG(filter, name);
        return RUN_ALL_TESTS();
      },
      &output);
  const bool passed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!passed) {
    std::fputs(output.c_str(), stdout);
    if (status != -1 && WIFSIGNALED(status)) {
      std::printf("%s: ended by signal %d\n", name.c_str(), WTERMSIG(status));
    }
  }
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GET_FLAG(list_tests) || GET_FLAG(repeat) != 1) return RUN_ALL_TESTS();
  const std::vector<std::string> tests = selectedTests();
  if (tests.size() <= 1) return RUN_ALL_TESTS();

  std::vector<std::string> failed;
  for (const std::string& name : tests) {
    const bool passed = passesAlone(name);
    std::printf("[ %s ] %s\n", passed ? "      OK" : " FAILED ", name.c_str());
    if (!passed) failed.push_back(name);
  }
  std::printf("%zu tests, each in a process of its own: %zu passed, %zu failed\n", tests.size(),
              tests.size() - failed.size(), failed.size());
  for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  return failed.empty() ? 0 : 1;
}
