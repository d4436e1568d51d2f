#pragma once

// Asking applications what the elements need to know about their nodes: for some nodes at once in
// one batch, or for a whole subtree in one pipeline that asks for each node's children the moment
// the node's own answers arrive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/atspi/AtspiNode.hpp"

namespace tovrel::platform::atspi {

enum Need : unsigned {
  needRole = 1U << 0,
  needStates = 1U << 1,
  needInterfaces = 1U << 2,
  needExtents = 1U << 3,
  needName = 1U << 4,
  needDescription = 1U << 5,
  needChildren = 1U << 6,
  needAttributes = 1U << 7,
  needActions = 1U << 8,
  needParent = 1U << 9,
  needLabelledBy = 1U << 10,
  needValue = 1U << 11,      // the number a Value interface holds
  needSelection = 1U << 12,  // the item a Selection interface says is selected first
  needChildCount = 1U << 13,
  lastNeed = needChildCount,
};
// The frame, unless the node is known to be one whose frame no walk uses (frameUnused).
inline constexpr unsigned needUsedExtents = lastNeed << 1;
inline constexpr unsigned roleNeeds = needRole | needStates;
// What a walk reads about every node it visits: what it is, whether it is showing and enabled,
// where it is and its children. Every further question costs about as much again (the price is
// the message through the bus, not the answer), so the name and the actions are asked only of
// the nodes that may become targets (snapshotDetails), and the interfaces and the description
// only of the elements that need them. Properties are read one at a time: Properties.GetAll makes
// a Qt 6.4 application crash.
inline constexpr unsigned snapshotNeeds = roleNeeds | needUsedExtents | needChildren;
inline constexpr unsigned snapshotDetails = needName | needActions;

// Children beyond this many are first asked only whether they are showing: a list of thousands of
// rows shows a few dozen, and only those are worth the rest of the questions.
inline constexpr std::size_t statesFirstAbove = 32;
// Under a toolkit that countsChildrenFirst, a table, tree or list that says it has more children
// than this is not asked for them: no read could visit them, and listing them may take its
// application minutes or gigabytes.
inline constexpr std::uint32_t countedChildrenLimit = 10000;
// A read-ahead opens no new node after this long: a window takes a few tens of milliseconds, and
// one that takes longer must leave the walk time to use what was read within its budget.
inline constexpr double readAheadSeconds = 0.3;

// Whether the node may become a target, so that its name and actions are worth asking.
bool wantsDetails(const NodeState& node);
// Whether the node is an item of a list, table or tree a person can land on: the walk clicks it,
// whatever actions it offers, so they are not asked.
bool clickedItem(const NodeState& node);
// Whether no walk uses the node's frame, by what is known of it without asking: a decoration (a
// separator, a bar), or a plain container, text or picture that cannot be pressed by its
// toolkit's word (no Action interface, or a toolkit whose plain elements never press), takes no
// focus and is no scroll area. Such a frame would only tell a walk to skip what lies outside the
// window, which the frames of the controls within tell as well.
bool frameUnused(const NodeState& node);
bool isShowing(const NodeState& node);
// Whether the node has a frame and actions by its toolkit's conventions, without being asked.
bool offersFramesAndActions(const NodeState& node);
// Whether a read-ahead asked for the snapshots of its children within the snapshot lifetime.
bool childrenReadAhead(const NodeState& node, double now);

// Asks every node, in one batch, whatever of `needs` it does not know freshly (or, for the needs
// in `live`, at all). cannotComplete when the application did not answer in time; other errors
// stay with the facts they concern.
AXError fetch(Shared& shared, std::span<const NodeStatePtr> nodes, unsigned needs, double timeout,
              unsigned live = 0);
AXError fetchOne(Shared& shared, const NodeStatePtr& node, unsigned needs, double timeout);

// Reads ahead, in one pipeline, everything a walk below `root` will read: the snapshot and
// children of every showing descendant whose frame meets the root's (or has none), and the
// details of those that may become targets, stopping after `maxNodes` nodes or when it has taken
// readAheadSeconds (what it has not reached is read as the walk reaches it). The facts are
// kept exactly as the walk's own reads would have left them.
AXError fetchTree(Shared& shared, const NodeStatePtr& root, double timeout,
                  std::size_t maxNodes = 8000);
// Whether a read-ahead may start now: not while one that ran out of time is recent.
bool readAheadAllowed(const Shared& shared, double now);
// Asks `application` for its cache now, when its toolkit keeps one, for the read-ahead of its front
// window to take: the answer comes while the window is looked for.
void askCacheEarly(Shared& shared, const NodeStatePtr& application, double timeout);

std::optional<std::uint32_t> decodeUint(const QVariant& value);

// The paths of the stack pages (frameless panels, two or more under one parent) among `items`
// that their stack does not show, for a toolkit that leaves them all "visible": the page shown
// is the one that holds the focus, or else the one a selected tab names. A stack that shows
// neither sign is not told apart. What each hidden page holds is named with it: a stack asked
// for its children names that as its own.
std::set<QString> hiddenStackPages(const std::vector<CacheItem>& items);

}  // namespace tovrel::platform::atspi
