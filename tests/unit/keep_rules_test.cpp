// The code shrinker's keep rules shipped with the SDK must keep every class
// and member the library looks up by name; a renamed one makes the library
// refuse to load or fail later.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "com_qvsdk_mobile_audio_cap_AudioParams.h"
#include "qvsub/engine_control.h"
#include "sdk_fixture.h"

namespace {

using sdktest::BridgeTest;

// Class (dotted) -> the text of its -keep block.
std::map<std::string, std::string> keepBlocks() {
  std::ifstream in(std::string(REDAVIVU_SOURCE_DIR) + "/java/consumer-rules.pro");
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, std::string> blocks;
  // Comments name members too; only the rules count.
  const std::string rules = std::regex_replace(text.str(), std::regex("#[^\n]*"), "");
  const std::regex block(R"(-keep[a-z,]*\s+class\s+([\w.$]+)\s*\{([^}]*)\})");
  for (std::sregex_iterator it(rules.begin(), rules.end(), block), end; it != end; ++it) {
    blocks[(*it)[1]] += (*it)[2];
  }
  return blocks;
}

// Lookups of the journal: "GetMethodID(com/x/Y, name, sig)" -> {com.x.Y, name}.
std::set<std::pair<std::string, std::string>> lookedUp(const std::vector<std::string>& journal) {
  std::set<std::pair<std::string, std::string>> names;
  const std::regex lookup(
      R"(^(?:FindClass\(([\w/$]+)\)|Get(?:Static)?(?:Field|Method)ID\(([\w/$]+), ([\w<>$]+), .*\)))");
  for (const std::string& entry : journal) {
    std::smatch m;
    if (!std::regex_search(entry, m, lookup)) continue;
    std::string cls = m[1].matched ? m[1].str() : m[2].str();
    for (char& c : cls) c = c == '/' ? '.' : c;
    names.insert({cls, m[1].matched ? "" : m[3].str()});
  }
  return names;
}

// Methods the library looks up on the audio thread classes that they inherit
// from java.lang.Thread, a platform class that no shrinker renames: a rule
// naming them refers to a method the class does not declare.
const std::set<std::string> kThreadMethods = {"start", "join"};

class KeepRulesTest : public BridgeTest {};

TEST_F(KeepRulesTest, KeepEveryClassAndMemberTheLibraryLooksUp) {
  ASSERT_EQ(load(), JNI_VERSION_1_4);
  jobject proxy = newProxy();
  createInstance(proxy);
  // The parameter exchange resolves the AudioParams fields on first use.
  Java_com_qvsdk_mobile_audio_cap_AudioParams_setAudioParams(
      env(), jvm.newObject(sdktest::kAudioParamsClass));
  releaseInstance(proxy);

  const auto names = lookedUp(calls());
  ASSERT_GE(names.size(), 40u);  // the registry alone resolves 40 names
  const auto blocks = keepBlocks();
  for (const auto& [cls, member] : names) {
    const auto block = blocks.find(cls);
    ASSERT_NE(block, blocks.end()) << "no -keep rule for class " << cls;
    if (member.empty() || kThreadMethods.count(member) != 0) continue;
    const std::regex word("(^|[^\\w<>$])" +
                          std::regex_replace(member, std::regex("[<>$]"), "\\$&") +
                          "([^\\w<>$]|$)");
    EXPECT_TRUE(std::regex_search(block->second, word)) << cls << " keeps no " << member;
  }
}

}  // namespace
