#include "gatekeep/eventlog/event_catalogue.h"

#include <gtest/gtest.h>

#include <map>

namespace kex::gatekeep {
namespace {

struct Case {
  int code;
  std::optional<std::string_view> second;
  bool with_client;
  int16_t type;
  std::string id;
  std::string message;
};

TEST(EventCatalogueTest, BuiltInTextsByCode) {
  const EventClient client{"NewName", "10.0.0.7"};
  const Case cases[] = {
      {0, {}, false, 0, "System", "Start Service"},
      {4, {}, false, 0, "System", "Start to recycle log"},
      {5, {}, false, 0, "System", "Export account data to Cam1"},
      {6, {}, false, 0, "System", "Change System Setting (Cam1)"},
      {7, {}, false, 0, "System", ""},
      {16, {}, true, 1, "Cam1", "Login (IP:10.0.0.7)"},
      {17, "1.2.3.4", false, 1, "Cam1", "Logout (IP:1.2.3.4)"},
      {17, {}, false, 1, "Cam1", "Logout (IP: )"},
      {18, {}, false, 1, "Cam1", "Logout (IP: ) by Authentication Server"},
      {21, {}, false, 1, "Cam1", "Invaild Login ID"},
      {25, {}, false, 1, "Cam1", ""},
      {32, {}, false, 2, "System", "The network connection of server is abnormal"},
      {33, {}, false, 2, "System", "The network connection of server has recovered"},
      {34, {}, true, 2, "Cam1", "The connection of client (IP:10.0.0.7) is abnormal"},
      {35, {}, false, 2, "Cam1", "Cam1 was disconnected by Authentication Server"},
      {40, {}, false, 2, "System", ""},
      {48, {}, false, 3, "System", "Add A Client [Cam1]"},
      {51, {}, true, 3, "System", "Modify A Client [Cam1] --> [NewName]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EventArgs args{"Cam1", c.second, c.with_client ? &client : nullptr};
    auto text = BuildEventText(c.code, args, {});
    ASSERT_TRUE(text.ok()) << text.status().ToString();
    EXPECT_EQ(text->type, c.type);
    EXPECT_EQ(text->id, c.id);
    EXPECT_EQ(text->message, c.message);
  }
}

TEST(EventCatalogueTest, LanguageTextsWinAndEmptyFallsBack) {
  std::map<std::string, std::string, std::less<>> table = {
      {"IDS_LOG_SYSTEM", "Systeme"},
      {"IDS_LOG_CLIENT_ADD", "Client ajoute [%s]"},
      {"IDS_LOG_START_SERVICE", ""},
  };
  TextLookup lookup = [&](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
  };
  auto add = BuildEventText(48, {"Cam1"}, lookup);
  ASSERT_TRUE(add.ok());
  EXPECT_EQ(add->id, "Systeme");
  EXPECT_EQ(add->message, "Client ajoute [Cam1]");
  auto start = BuildEventText(0, {""}, lookup);
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start->message, "Start Service");
}

TEST(EventCatalogueTest, FormatNeverInterpretsOtherDirectives) {
  // A language file controls the format: only %s and %% mean anything.
  EXPECT_EQ(FormatEventText("%n%d %s %s %s 100%% %", {"a", "b"}), "%n%d a b  100% %");
  EXPECT_EQ(FormatEventText("%s", {"%s%n"}), "%s%n");  // arguments are not formats
}

TEST(EventCatalogueTest, RefusesBadArguments) {
  const EventClient client{"n", "ip"};
  EXPECT_FALSE(BuildEventText(-1, {"x"}, {}).ok());
  EXPECT_FALSE(BuildEventText(52, {"x"}, {}).ok());
  EXPECT_FALSE(BuildEventText(0, {std::nullopt}, {}).ok());
  EXPECT_FALSE(BuildEventText(16, {"x"}, {}).ok());  // needs the client's IP
  EXPECT_FALSE(BuildEventText(51, {"x"}, {}).ok());  // needs the new name
  EXPECT_TRUE(BuildEventText(51, {"x", std::nullopt, &client}, {}).ok());
}

TEST(EventCatalogueTest, EveryEntrySitsInItsGroup) {
  int found = 0;
  for (int code = 0; code <= kMaxEventCode; ++code) {
    const EventDef* def = FindEvent(code);
    if (def == nullptr) continue;
    ++found;
    EXPECT_EQ(def->code, code);
    EXPECT_EQ(def->string_id, 3001 + code) << def->key;
  }
  EXPECT_EQ(found, 21);
}

}  // namespace
}  // namespace kex::gatekeep
