// The AT-SPI → AX translation tables, without a bus.
#include "platform/atspi/AtspiRoles.hpp"

#include "platform/atspi/AtspiFetch.hpp"
#include "system/AccessibilityTargets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrel::platform::atspi {
namespace {

struct RoleCase {
  Role role;
  std::string expected;
  StateSet states = {};
  std::uint32_t interfaces = 0;
  Placement placement = Placement::inside;
  std::optional<Role> parent = std::nullopt;
  std::string xmlRoles = {};
};

RoleFacts factsOf(const RoleCase& c) {
  RoleFacts facts;
  facts.role = static_cast<std::uint32_t>(c.role);
  facts.states = c.states;
  facts.interfaces = c.interfaces;
  facts.placement = c.placement;
  if (c.parent) facts.parentRole = static_cast<std::uint32_t>(*c.parent);
  facts.xmlRoles = c.xmlRoles;
  return facts;
}

TEST(AtspiRolesTest, RolesFollowStatesInterfacesAndSurroundings) {
  using S = State;
  const std::vector<RoleCase> cases = {
      {Role::pushButton, "AXButton"},
      {Role::pushButton, "AXMenuButton", StateSet::of({S::hasPopup})},
      {Role::pushButtonMenu, "AXMenuButton"},
      {Role::comboBox, "AXPopUpButton"},
      {Role::comboBox, "AXComboBox", StateSet::of({S::editable})},
      {Role::text, "AXTextField", StateSet::of({S::editable})},
      {Role::text, "AXTextArea", StateSet::of({S::editable, S::multiLine})},
      {Role::text, "AXStaticText", StateSet::of({S::readOnly})},
      {Role::text, "AXTextField", {}, editableTextInterface},
      {Role::text, "AXStaticText", StateSet::of({S::readOnly}), editableTextInterface},
      {Role::entry, "AXTextField"},
      {Role::entry, "AXSearchField", {}, 0, Placement::inside, std::nullopt, "combobox searchbox"},
      {Role::entry, "AXTextField", {}, 0, Placement::inside, std::nullopt, "searchboxes"},
      {Role::entry, "AXTextArea", StateSet::of({S::multiLine}), 0, Placement::inside, std::nullopt,
       "searchbox"},
      {Role::passwordText, "AXSecureTextField"},
      {Role::documentText, "AXTextArea", StateSet::of({S::editable})},
      {Role::documentText, "AXGroup"},
      {Role::menuItem, "AXMenuBarItem", {}, 0, Placement::inside, Role::menuBar},
      {Role::menuItem, "AXMenuItem", {}, 0, Placement::inside, Role::popupMenu},
      {Role::checkMenuItem, "AXMenuItem"},
      {Role::menu, "AXMenuBarItem", {}, 0, Placement::inside, Role::menuBar},
      {Role::menu, "AXMenuItem", {}, 0, Placement::inside, Role::menu},
      {Role::menu, "AXMenu", {}, 0, Placement::topLevel, Role::application},
      {Role::popupMenu, "AXMenu", {}, 0, Placement::topLevel},
      {Role::menuBar, "AXMenuBar"},
      {Role::frame, "AXWindow", {}, 0, Placement::topLevel},
      {Role::frame, "AXWindow", {}, 0, Placement::unknown},
      {Role::frame, "AXGroup", {}, 0, Placement::inside},
      {Role::dialog, "AXWindow", {}, 0, Placement::topLevel},
      {Role::filler, "AXWindow", {}, 0, Placement::topLevel},
      {Role::filler, "AXGroup"},
      {Role::toolTip, "AXHelpTag", {}, 0, Placement::topLevel},
      {Role::application, "AXApplication", {}, 0, Placement::unknown},
      {Role::link, "AXLink"},
      {Role::checkBox, "AXCheckBox"},
      {Role::toggleButton, "AXCheckBox"},
      {Role::radioButton, "AXRadioButton"},
      {Role::slider, "AXSlider"},
      {Role::spinButton, "AXIncrementor"},
      {Role::colorChooser, "AXColorWell"},
      {Role::pageTab, "AXTab"},
      {Role::pageTabList, "AXTabGroup"},
      {Role::listItem, "AXRow"},
      {Role::treeItem, "AXRow"},
      {Role::tableCell, "AXCell"},
      {Role::table, "AXTable"},
      {Role::treeTable, "AXOutline"},
      {Role::listBox, "AXList"},
      {Role::scrollPane, "AXScrollArea"},
      {Role::documentWeb, "AXWebArea"},
      {Role::splitPane, "AXSplitGroup"},
      {Role::separator, "AXSplitter"},
      {Role::heading, "AXHeading"},
      {Role::label, "AXStaticText"},
      {Role::staticText, "AXStaticText"},
      {Role::icon, "AXImage"},
      {Role::panel, "AXGroup"},
      {Role::unknown, "AXUnknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(axRole(factsOf(c)), c.expected)
        << "role " << static_cast<int>(c.role) << " placement " << static_cast<int>(c.placement);
  }
  // A plain container holding a scroll bar is how Qt shows a scroll area; a top-level window
  // holding one stays a window.
  for (Role container : {Role::filler, Role::panel}) {
    RoleFacts facts = factsOf({container, ""});
    facts.holdsScrollBar = true;
    EXPECT_EQ(axRole(facts), "AXScrollArea");
    EXPECT_TRUE(roleNeedsChildRoles(static_cast<std::uint32_t>(container)));
    facts.placement = Placement::topLevel;
    EXPECT_EQ(axRole(facts), "AXWindow");
  }
  EXPECT_FALSE(roleNeedsChildRoles(static_cast<std::uint32_t>(Role::pushButton)));
}

TEST(AtspiRolesTest, WindowsHaveSubrolesAndEveryRoleADescription) {
  EXPECT_EQ(axSubrole(factsOf({Role::frame, "", {}, 0, Placement::topLevel})), "AXStandardWindow");
  EXPECT_EQ(axSubrole(factsOf({Role::filler, "", {}, 0, Placement::topLevel})), "AXStandardWindow");
  EXPECT_EQ(axSubrole(factsOf({Role::dialog, "", {}, 0, Placement::unknown})), "AXDialog");
  EXPECT_EQ(axSubrole(factsOf({Role::alert, "", {}, 0, Placement::topLevel})), "AXDialog");
  EXPECT_EQ(axSubrole(factsOf({Role::window, "", {}, 0, Placement::topLevel})), std::nullopt);
  EXPECT_EQ(axSubrole(factsOf({Role::frame, "", {}, 0, Placement::inside})), std::nullopt);
  EXPECT_EQ(axSubrole(factsOf({Role::pushButton, "", {}, 0, Placement::topLevel})),
            "AXStandardWindow");
  EXPECT_EQ(axSubrole(factsOf({Role::pushButton, ""})), std::nullopt);

  EXPECT_EQ(roleDescription("AXButton", std::nullopt), "button");
  EXPECT_EQ(roleDescription("AXTextField", std::nullopt), "text field");
  EXPECT_EQ(roleDescription("AXWindow", "AXStandardWindow"), "standard window");
  EXPECT_EQ(roleDescription("AXWindow", "AXDialog"), "dialog");
  EXPECT_EQ(roleDescription("AXWindow", std::nullopt), "window");
  EXPECT_EQ(roleDescription("AXNoSuchRole", std::nullopt), std::nullopt);

  // Every AT-SPI role, wherever it sits and whatever its states, maps to a described AX role, and
  // only windows have subroles.
  const std::vector<StateSet> stateSets = {{},
                                           StateSet::of({State::editable}),
                                           StateSet::of({State::editable, State::multiLine}),
                                           StateSet::of({State::hasPopup}),
                                           StateSet::of({State::readOnly})};
  for (std::uint32_t role = 0; role <= 130; ++role) {
    for (auto placement : {Placement::unknown, Placement::topLevel, Placement::inside}) {
      for (const auto& states : stateSets) {
        RoleFacts facts;
        facts.role = role;
        facts.states = states;
        facts.placement = placement;
        const std::string ax = axRole(facts);
        const auto subrole = axSubrole(facts);
        EXPECT_TRUE(roleDescription(ax, subrole).has_value()) << role << " → " << ax;
        EXPECT_TRUE(!subrole || ax == "AXWindow") << role;
      }
    }
  }
}

TEST(AtspiRolesTest, WhatARoleReadMustAskFirst) {
  EXPECT_TRUE(roleNeedsParentRole(static_cast<std::uint32_t>(Role::menuItem)));
  EXPECT_TRUE(roleNeedsParentRole(static_cast<std::uint32_t>(Role::menu)));
  EXPECT_FALSE(roleNeedsParentRole(static_cast<std::uint32_t>(Role::pushButton)));
  EXPECT_TRUE(roleNeedsXmlRoles(static_cast<std::uint32_t>(Role::entry)));
  EXPECT_FALSE(roleNeedsXmlRoles(static_cast<std::uint32_t>(Role::text)));
  const auto text = static_cast<std::uint32_t>(Role::text);
  EXPECT_TRUE(roleNeedsInterfaces(text, {}));
  EXPECT_FALSE(roleNeedsInterfaces(text, StateSet::of({State::editable})));
  EXPECT_FALSE(roleNeedsInterfaces(text, StateSet::of({State::readOnly})));
  EXPECT_FALSE(roleNeedsInterfaces(static_cast<std::uint32_t>(Role::label), {}));
}

TEST(AtspiRolesTest, StatesAndInterfacesDecode) {
  const StateSet states = StateSet::fromWords({(1U << 25) | (1U << 8), 1U << (42 - 32)});
  EXPECT_TRUE(states.has(State::showing));
  EXPECT_TRUE(states.has(State::enabled));
  EXPECT_TRUE(states.has(State::hasPopup));
  EXPECT_FALSE(states.has(State::focused));
  EXPECT_FALSE(states.has(State::readOnly));
  EXPECT_EQ(StateSet::fromWords({}).bits, 0U);
  EXPECT_EQ(interfacesFromNames({"org.a11y.atspi.Accessible", "org.a11y.atspi.Text",
                                 "org.a11y.atspi.Nonsense", "org.a11y.atspi.Value"}),
            accessibleInterface | textInterface | valueInterface);
}

TEST(AtspiRolesTest, ActionNamesMapBothWays) {
  struct Case {
    std::vector<std::string> atspi;
    std::vector<std::string> ax;
  };
  const std::vector<Case> cases = {
      {{"Press", "SetFocus"}, {"AXPress", "SetFocus"}},
      {{"ShowMenu", "Press"}, {"AXShowMenu", "AXPress"}},
      {{"click", "activate"}, {"AXPress", "activate"}},
      {{"Toggle"}, {"AXPress"}},
      {{"OPEN"}, {"AXPress"}},
      {{"jump"}, {"AXPress"}},
      {{"Context Menu", "show-menu"}, {"AXShowMenu", "show-menu"}},
      {{"menu"}, {"AXShowMenu"}},
      {{"SetFocus", "Increase", "Decrease"}, {"SetFocus", "AXIncrement", "AXDecrement"}},
      {{"expand or contract", "pressed"}, {"expand or contract", "pressed"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(axActionNames(c.atspi), c.ax);
    for (std::size_t i = 0; i < c.ax.size(); ++i)
      EXPECT_EQ(atspiActionIndex(c.atspi, c.ax[i]), static_cast<int>(i)) << c.ax[i];
  }
  EXPECT_EQ(atspiActionIndex({"SetFocus"}, "AXPress"), std::nullopt);
  EXPECT_EQ(atspiActionIndex({"Press"}, "Press"), std::nullopt);  // shown as AXPress only
}

TEST(AtspiRolesTest, DBusErrorsBecomeAXErrors) {
  const std::vector<std::pair<std::string, AXError>> cases = {
      {"org.freedesktop.DBus.Error.NoReply", AXError::cannotComplete},
      {"org.freedesktop.DBus.Error.Timeout", AXError::cannotComplete},
      {"org.freedesktop.DBus.Error.Disconnected", AXError::cannotComplete},
      {"org.freedesktop.DBus.Error.UnknownObject", AXError::invalidUIElement},
      {"org.freedesktop.DBus.Error.ServiceUnknown", AXError::invalidUIElement},
      {"org.freedesktop.DBus.Error.UnknownMethod", AXError::noValue},
      {"org.freedesktop.DBus.Error.UnknownInterface", AXError::noValue},
      {"org.freedesktop.DBus.Error.InvalidArgs", AXError::noValue},
      {"org.freedesktop.DBus.Error.AccessDenied", AXError::failure},
      {"org.qtproject.Something", AXError::failure},
      {"", AXError::failure},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(errorFromDBus(name), expected) << name;
  EXPECT_TRUE(isTextValueRole("AXTextField"));
  EXPECT_TRUE(isTextValueRole("AXComboBox"));
  EXPECT_FALSE(isTextValueRole("AXStaticText"));
  EXPECT_FALSE(isTextValueRole("AXButton"));
}

// A pop-up list is named by its selected item only when it tells nothing itself, and a press of
// it is checked only while it is collapsed and could expand.
TEST(AtspiRolesTest, PopUpListsShowTheirSelectionAndExpandWhenPressed) {
  const auto combo = static_cast<std::uint32_t>(Role::comboBox);
  const auto button = static_cast<std::uint32_t>(Role::pushButton);
  struct ValueCase {
    std::uint32_t role;
    std::uint32_t interfaces;
    bool selectedItem;
  };
  const ValueCase values[] = {
      {combo, accessibleInterface | actionInterface | selectionInterface, true},
      {combo, 0, true},
      {combo, textInterface, false},
      {combo, valueInterface, false},
      {combo, textInterface | editableTextInterface, false},
      {button, selectionInterface, false},
      {static_cast<std::uint32_t>(Role::listBox), selectionInterface, false},
  };
  for (const auto& c : values)
    EXPECT_EQ(valueIsSelectedItem(c.role, c.interfaces), c.selectedItem)
        << c.role << " interfaces " << c.interfaces;

  struct PressCase {
    std::uint32_t role;
    StateSet states;
    bool expands;
  };
  const PressCase presses[] = {
      {combo, StateSet::of({State::enabled, State::expandable, State::hasPopup}), true},
      {combo, StateSet::of({State::expandable, State::expanded}), false},
      {combo, StateSet::of({State::enabled, State::hasPopup}), false},
      {combo, StateSet::of({State::expandable, State::editable}), false},
      {button, StateSet::of({State::expandable, State::hasPopup}), false},
      {static_cast<std::uint32_t>(Role::menu), StateSet::of({State::expandable}), false},
  };
  for (const auto& c : presses)
    EXPECT_EQ(pressExpands(c.role, c.states), c.expands) << c.role << " states " << c.states.bits;
}

// A node as a read leaves it: its role, states and interfaces (when known), and its children's
// roles (when known).
NodeStatePtr readNode(std::uint32_t role, std::optional<std::uint32_t> interfaces,
                      const ToolkitConventions& conventions, Placement placement,
                      const std::optional<std::vector<Role>>& children) {
  auto node = std::make_shared<NodeState>(ObjectRef{":1.7", "/n"}, 7, conventions);
  node->placement = placement;
  node->role = {AXResult<std::uint32_t>(role), monotonicSeconds()};
  node->states = {AXResult<StateSet>(StateSet::of({State::showing})), monotonicSeconds()};
  if (interfaces) node->interfaces = {AXResult<std::uint32_t>(*interfaces), monotonicSeconds()};
  if (children) {
    std::vector<NodeStatePtr> kids;
    for (Role child : *children) {
      kids.push_back(std::make_shared<NodeState>(ObjectRef{":1.7", "/c"}, 7, conventions));
      kids.back()->role = {AXResult<std::uint32_t>(static_cast<std::uint32_t>(child)),
                           monotonicSeconds()};
    }
    node->children = {AXResult<std::vector<NodeStatePtr>>(kids), monotonicSeconds()};
  }
  return node;
}

// The frames a read leaves unasked are never ones the window walk reads whatever it knows, so no
// walk waits on a frame one at a time; and the read does leave the layout's frames unasked.
TEST(AtspiRolesTest, AFrameAReadLeavesUnaskedIsNoneTheWalkReads) {
  const auto gtk3 = conventionsOf("GTK", "3.24");
  const auto gtk4 = conventionsOf("GTK", "4.8");
  const auto qt = conventionsOf("Qt", "5.15");
  const auto gecko = conventionsOf("Gecko", "115");
  const std::uint32_t plain = accessibleInterface | componentInterface;
  const std::uint32_t acting = plain | actionInterface;
  const std::vector<std::optional<std::vector<Role>>> childLists = {
      std::nullopt, std::vector<Role>{}, std::vector<Role>{Role::label, Role::pushButton},
      std::vector<Role>{Role::panel, Role::scrollBar},
      std::vector<Role>{Role::filler, Role::panel}};
  int unused = 0;
  for (std::uint32_t role = 0; role <= 130; ++role) {
    for (const auto& conventions : {gtk3, gtk4, qt, gecko}) {
      for (const auto interfaces :
           {std::optional<std::uint32_t>(), std::optional(plain), std::optional(acting)}) {
        for (const auto placement : {Placement::inside, Placement::topLevel}) {
          for (const auto& children : childLists) {
            const auto node = readNode(role, interfaces, conventions, placement, children);
            if (!frameUnused(*node)) continue;
            ++unused;
            RoleFacts facts;
            facts.role = role;
            facts.states = StateSet::of({State::showing});
            facts.interfaces = interfaces.value_or(0);
            facts.placement = placement;
            facts.holdsScrollBar =
                roleNeedsChildRoles(role) && children &&
                std::count(children->begin(), children->end(), Role::scrollBar) > 0;
            EXPECT_FALSE(AccessibilityTargets::walkReadsFrame(axRole(facts)))
                << "role " << role << " reads as " << axRole(facts);
          }
        }
      }
    }
  }
  EXPECT_GT(unused, 0);

  struct Case {
    Role role;
    std::optional<std::uint32_t> interfaces;
    ToolkitConventions conventions;
    Placement placement;
    std::optional<std::vector<Role>> children;
    bool unused;
  };
  const std::vector<Role> none;
  const Case cases[] = {
      // GTK 3 says which elements have actions; GTK 4's plain elements never press.
      {Role::filler, plain, gtk3, Placement::inside, none, true},
      {Role::label, plain, gtk3, Placement::inside, none, true},
      {Role::filler, acting, gtk3, Placement::inside, none, false},
      {Role::panel, acting, gtk4, Placement::inside, none, true},
      {Role::image, acting, gtk4, Placement::inside, none, true},
      // A browser's section presses when the page listens for a click; Qt's are asked.
      {Role::section, acting, gecko, Placement::inside, none, false},
      {Role::panel, std::nullopt, qt, Placement::inside, none, false},
      {Role::separator, std::nullopt, qt, Placement::inside, none, true},
      // A scroll area in all but name, the window itself, and controls keep their frames.
      {Role::panel, acting, gtk4, Placement::inside,
       std::vector<Role>{Role::panel, Role::scrollBar}, false},
      {Role::filler, plain, gtk3, Placement::inside, std::nullopt, false},
      {Role::panel, acting, gtk4, Placement::topLevel, none, false},
      {Role::pushButton, plain, gtk3, Placement::inside, none, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frameUnused(*readNode(static_cast<std::uint32_t>(c.role), c.interfaces, c.conventions,
                                    c.placement, c.children)),
              c.unused)
        << static_cast<int>(c.role);
}

// A GTK 4 window of a stack of three pages (a, b, c) and a tab list of tabs named like them; each
// case marks what holds the focus and which tab is selected, and names the pages left unseen.
TEST(AtspiRolesTest, AStackShowsThePageThatHoldsTheFocusOrElseTheSelectedTab) {
  const auto item = [](const char* path, const char* parent, Role role, const char* name,
                       std::uint32_t interfaces, StateSet states) {
    CacheItem item;
    item.ref = {QStringLiteral(":1.1"), QString::fromLatin1(path)};
    item.parent = {QStringLiteral(":1.1"), QString::fromLatin1(parent)};
    item.role = static_cast<std::uint32_t>(role);
    item.name = name;
    item.interfaces = interfaces;
    item.states = {static_cast<std::uint32_t>(states.bits),
                   static_cast<std::uint32_t>(states.bits >> 32)};
    return item;
  };
  const std::uint32_t framed = Interface::accessibleInterface | Interface::componentInterface;
  const std::uint32_t frameless = Interface::accessibleInterface;
  struct Case {
    const char* focused;  // a path, or "" for none
    const char* selectedTab;
    std::set<QString> hidden;
  };
  const Case cases[] = {
      {"/b/button", "", {"/a", "/a/button", "/c", "/c/button"}},
      {"/c/button",
       "Page a",
       {"/a", "/a/button", "/b", "/b/button"}},  // the focus outweighs the tab
      {"", "Page b", {"/a", "/a/button", "/c", "/c/button"}},
      {"", "", {}},
      {"/tabs/a", "", {}},  // the focus outside the stack tells nothing of it
  };
  const auto with = [](StateSet states, bool also, State state) {
    if (also) states.bits |= StateSet::of({state}).bits;
    return states;
  };
  for (const Case& c : cases) {
    std::vector<CacheItem> items;
    items.push_back(item("/stack", "/window", Role::panel, "", framed, {}));
    for (const std::string page : {"a", "b", "c"}) {
      const std::string name = "Page " + page, button = "/" + page + "/button",
                        tab = "/tabs/" + page;
      items.push_back(item(("/" + page).c_str(), "/stack", Role::panel, name.c_str(), frameless,
                           StateSet::of({State::visible})));
      items.push_back(
          item(button.c_str(), ("/" + page).c_str(), Role::pushButton, "", framed,
               with(StateSet::of({State::visible}), button == c.focused, State::focused)));
      items.push_back(item(tab.c_str(), "/tabs", Role::pageTab, name.c_str(), framed,
                           with(with({}, name == c.selectedTab, State::selected), tab == c.focused,
                                State::focused)));
    }
    EXPECT_EQ(hiddenStackPages(items), c.hidden) << c.focused << " " << c.selectedTab;
  }
  // A lone frameless panel is no stack.
  EXPECT_TRUE(hiddenStackPages(
                  {item("/a", "/stack", Role::panel, "Page a", frameless, {}),
                   item("/x", "/a", Role::pushButton, "", framed, StateSet::of({State::focused}))})
                  .empty());
}

}  // namespace
}  // namespace tovrel::platform::atspi
