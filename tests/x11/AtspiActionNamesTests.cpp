// Action names as applications list them, and the names asked one by one when the list cannot be
// read (a Gecko browser lists every name as ";;").
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/atspi/AtspiRoles.hpp"

namespace tovrel::platform::atspi {
namespace {

using Names = std::vector<std::string>;
using Answers = std::vector<std::optional<std::string>>;

TEST(AtspiActionNamesTest, ListedNamesThatCannotBeTakenAreAskedByIndex) {
  struct Case {
    Names listed;
    bool translated;
    std::vector<int> asked;
    Names taken;
  };
  const std::vector<Case> cases = {
      {{}, false, {}, {}},
      {{"Press", "SetFocus"}, false, {}, {"Press", "SetFocus"}},
      {{"show-menu", "set_focus", "org.example.Open"},
       false,
       {},
       {"show-menu", "set_focus", "org.example.Open"}},
      {{"Drücken"}, false, {}, {"Drücken"}},  // a toolkit that lists its own names
      {{";;"}, false, {0}, {";;"}},
      {{"click", ";;"}, false, {1}, {"click", ";;"}},
      {{"<Alt>f", "press:jump"}, false, {0, 1}, {"<Alt>f", "press:jump"}},
      // The count of actions alone: every name is asked.
      {{"", ""}, false, {0, 1}, {"", ""}},
      // Translated lists (GTK 3): an English press, menu or step action, or another of the
      // toolkit's English names, is its name in lower case; anything else may be a translation of
      // any name.
      {{"Click"}, true, {}, {"click"}},
      {{"Press"}, true, {}, {"press"}},
      {{"Toggle", "Activate"}, true, {}, {"toggle", "activate"}},
      {{"Expand or contract", "Edit", "Activate"},
       true,
       {},
       {"expand or contract", "edit", "activate"}},
      {{"Select", "Activate", "Customize"}, true, {}, {"select", "activate", "customize"}},
      {{"Popup", "Dismiss"}, true, {1}, {"popup", "Dismiss"}},
      {{"Klicken"}, true, {0}, {"Klicken"}},
      {{""}, true, {0}, {""}},
      {{"Clicks the button"}, true, {0}, {"Clicks the button"}},
  };
  for (auto c : cases) {
    std::string shown;
    for (const auto& name : c.listed)
      shown += "[" + name + "]";
    Names names = c.listed;
    EXPECT_EQ(actionNamesToAsk(names, c.translated), c.asked) << shown;
    EXPECT_EQ(names, c.taken) << shown;
  }
}

TEST(AtspiActionNamesTest, NamesAskedByIndexReplaceUnreadableOnesAndBecomeAXActions) {
  struct Case {
    Names listed;
    Answers answers;
    Names expected;
    Names expectedAX;
  };
  const std::vector<Case> cases = {
      // A browser's button and link: every listed name unreadable, the per-index names plain.
      {{";;"}, {"press"}, {"press"}, {"AXPress"}},
      {{";;", ";;"}, {"click", "jump"}, {"click", "jump"}, {"AXPress", "jump"}},
      // A missing or unreadable answer keeps what was listed.
      {{";;", ";;"}, {std::nullopt, "click"}, {";;", "click"}, {";;", "AXPress"}},
      {{"", "press"}, {";;", "press"}, {"", "press"}, {"", "AXPress"}},
      // Fewer answers than actions (the application stopped answering half way).
      {{";;", ";;", ";;"}, {"click"}, {"click", ";;", ";;"}, {"AXPress", ";;", ";;"}},
      // A browser's check box and tab.
      {{";;"}, {"uncheck"}, {"uncheck"}, {"AXPress"}},
      {{";;"}, {"switch"}, {"switch"}, {"AXPress"}},
      {{";;"}, {"showContextMenu"}, {"showContextMenu"}, {"AXShowMenu"}},  // Chromium's tab
      // More answers than listed actions are ignored.
      {{";;"}, {"click", "jump"}, {"click"}, {"AXPress"}},
  };
  for (const auto& c : cases) {
    const Names names = actionNamesByIndex(c.listed, c.answers);
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(axActionNames(names), c.expectedAX);
    // The index that performs the press is the one whose name was asked.
    const auto press = atspiActionIndex(names, "AXPress");
    const bool pressable =
        std::find(c.expectedAX.begin(), c.expectedAX.end(), "AXPress") != c.expectedAX.end();
    EXPECT_EQ(press.has_value(), pressable);
  }
}

TEST(AtspiActionNamesTest, AnsweringByIndexKeepsEveryActionInPlace) {
  const std::vector<std::string> pool = {";;", "", "click", "press", "jump", "<b>", "Toggle"};
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    Names listed(random() % 6);
    for (auto& name : listed)
      name = pool[random() % pool.size()];
    Answers answers(random() % 8);
    for (auto& answer : answers) {
      if (random() % 4 != 0) answer = pool[random() % pool.size()];
    }
    const Names names = actionNamesByIndex(listed, answers);
    ASSERT_EQ(names.size(), listed.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      Names answer = {answers.size() > i && answers[i] ? *answers[i] : ""};
      const bool answeredPlainly =
          i < answers.size() && answers[i] && actionNamesToAsk(answer, false).empty();
      EXPECT_EQ(names[i], answeredPlainly ? *answers[i] : listed[i]) << "action " << i;
    }
  }
}

}  // namespace
}  // namespace tovrel::platform::atspi
