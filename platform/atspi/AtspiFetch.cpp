#include "platform/atspi/AtspiFetch.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/StageTrace.hpp"
#include "core/Unicode.hpp"

namespace tovrel::platform::atspi {
namespace {

using stageTrace::Stage;

const QString atspiAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString atspiComponent = QStringLiteral("org.a11y.atspi.Component");
const QString atspiAction = QStringLiteral("org.a11y.atspi.Action");
const QString atspiValue = QStringLiteral("org.a11y.atspi.Value");
const QString atspiSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString dbusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr int maxTreeDepth = 64;
// More actions than this on one element is a broken answer, not a list worth asking through.
constexpr std::uint32_t maxActions = 64;

struct Call {
  QString interface;
  QString method;
  QVariantList arguments;
};

Call callFor(Need need, const NodeState& node) {
  switch (need) {
    case needRole:
      return {atspiAccessible, QStringLiteral("GetRole"), {}};
    case needStates:
      return {atspiAccessible, QStringLiteral("GetState"), {}};
    case needInterfaces:
      return {atspiAccessible, QStringLiteral("GetInterfaces"), {}};
    case needExtents:
      // Screen coordinates (0), or window coordinates (1) from a toolkit that has no others and
      // complains of every request for them.
      return {atspiComponent,
              QStringLiteral("GetExtents"),
              {node.conventions.windowRelativeExtents ? 1U : 0U}};
    case needName:
      return {dbusProperties, QStringLiteral("Get"), {atspiAccessible, QStringLiteral("Name")}};
    case needDescription:
      return {
          dbusProperties, QStringLiteral("Get"), {atspiAccessible, QStringLiteral("Description")}};
    case needChildren:
      return {atspiAccessible, QStringLiteral("GetChildren"), {}};
    case needAttributes:
      return {atspiAccessible, QStringLiteral("GetAttributes"), {}};
    case needActions:
      if (node.conventions.listsActions) return {atspiAction, QStringLiteral("GetActions"), {}};
      // How many, and then each one's name by its index.
      return {dbusProperties, QStringLiteral("Get"), {atspiAction, QStringLiteral("NActions")}};
    case needParent:
      return {dbusProperties, QStringLiteral("Get"), {atspiAccessible, QStringLiteral("Parent")}};
    case needLabelledBy:
      return {atspiAccessible, QStringLiteral("GetRelationSet"), {}};
    case needValue:
      return {dbusProperties, QStringLiteral("Get"), {atspiValue, QStringLiteral("CurrentValue")}};
    case needSelection:
      return {atspiSelection, QStringLiteral("GetSelectedChild"), {0}};
    case needChildCount:
      return {
          dbusProperties, QStringLiteral("Get"), {atspiAccessible, QStringLiteral("ChildCount")}};
  }
  return {};
}

// The stage a question's time counts to.
Stage stageOf(Need need) {
  switch (need) {
    case needInterfaces:
      return Stage::interfaces;
    case needName:
    case needDescription:
    case needAttributes:
    case needActions:
    case needLabelledBy:
    case needValue:
    case needSelection:
      return Stage::details;
    default:
      return Stage::walk;
  }
}

Call actionNameCall(int index) {
  return {atspiAction, QStringLiteral("GetName"), {index}};
}

unsigned freshMask(const NodeState& node, double now) {
  unsigned mask = 0;
  if (node.role.fresh(now)) mask |= needRole;
  if (node.states.fresh(now)) mask |= needStates;
  // An object's interfaces are its own for life.
  if (node.interfaces.fresh(now) || (node.interfaces.value && node.interfaces.value->ok()))
    mask |= needInterfaces;
  if (node.extents.fresh(now)) mask |= needExtents;
  if (node.name.fresh(now)) mask |= needName;
  if (node.description.fresh(now)) mask |= needDescription;
  if (node.children.fresh(now)) mask |= needChildren;
  if (node.attributes.fresh(now)) mask |= needAttributes;
  if (node.actions.fresh(now)) mask |= needActions;
  if (node.parent) mask |= needParent;
  if (node.labelledBy.fresh(now)) mask |= needLabelledBy;
  if (node.currentValue.fresh(now)) mask |= needValue;
  if (node.selected.fresh(now)) mask |= needSelection;
  if (node.childCount.fresh(now)) mask |= needChildCount;
  return mask;
}

template <class T>
void store(Fact<T>& fact, AXError error, std::optional<T> value, double at) {
  // An unanswered question is asked again next time rather than remembered.
  if (error == AXError::cannotComplete) return;
  if (error == AXError::success && !value) error = AXError::failure;
  fact.value = error == AXError::success ? AXResult<T>(std::move(*value)) : AXResult<T>(error);
  fact.at = at;
}

std::optional<std::string> decodeString(const QVariant& value) {
  const QVariant inner = unwrapVariant(value);
  if (inner.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return inner.toString().toStdString();
}

// Whether the placement has found the window it lies in.
bool placed(WindowPlacement& placement) {
  std::lock_guard lock(placement.mutex);
  return placement.shift.has_value();
}

// The placement a node's children take: its own surface's when it has one that was found on the
// screen, else its window's. The node's mutex is held.
std::shared_ptr<WindowPlacement> childPlacement(const NodeState& node) {
  if (node.surface && placed(*node.surface)) return node.surface;
  return node.window;
}

// Children made anew keep what their earlier selves had learnt while it is fresh.
std::vector<NodeStatePtr> childStates(const NodeState& parent, const std::vector<ObjectRef>& refs,
                                      const std::vector<NodeStatePtr>* previous) {
  std::vector<NodeStatePtr> out;
  out.reserve(refs.size());
  std::size_t hint = 0;
  for (const auto& ref : refs) {
    NodeStatePtr reused;
    if (previous) {
      for (std::size_t i = 0; i < previous->size() && !reused; ++i) {
        const auto& candidate = (*previous)[(hint + i) % previous->size()];
        if (candidate->ref == ref) {
          reused = candidate;
          hint = (hint + i + 1) % previous->size();
        }
      }
    }
    if (!reused) {
      reused = stateNear(ref, parent, childPlacement(parent));
      std::lock_guard lock(reused->mutex);
      reused->parent = parent.ref;
      if (parent.conventions.mendsShiftedChildren) reused->parentState = parent.weak_from_this();
      reused->placement = parent.ref.isRoot() ? Placement::topLevel : Placement::inside;
    }
    out.push_back(std::move(reused));
  }
  return out;
}

// A toolkit that places elements within their window puts a pop-up on a surface of its own yet
// reports it, and what it holds, as if it lay at its origin in the window.
bool mayHaveOwnSurface(std::uint32_t role) {
  switch (static_cast<Role>(role)) {
    case Role::menu:
    case Role::popupMenu:
    case Role::dialog:
    case Role::window:
      return true;
    default:
      return false;
  }
}

// A pop-up's surface is the window of exactly its size; another only roughly as large is not it.
constexpr long surfaceTolerance = 4;

// A frame as the toolkit reports it → the frame on the screen, by `placement`. Its top-level's own
// frame says where the window's origin is; the window system says where that window lies.
// Nothing when that window was not found.
std::optional<Extents> placeOnScreen(Shared& shared, const NodeState& node, WindowPlacement& window,
                                     Extents extents, double now, long tolerance,
                                     const FrameIdentity& identity) {
  std::lock_guard lock(window.mutex);
  const bool topLevel = node.ref == window.topLevel;
  if (topLevel &&
      (!window.reported || window.reported->x != extents.x || window.reported->y != extents.y ||
       window.reported->width != extents.width || window.reported->height != extents.height ||
       window.name != identity.name || window.active != identity.active)) {
    window.reported = extents;
    window.name = std::string(identity.name);
    window.active = identity.active;
    window.shiftAt = -1e9;
  }
  // Windows move: where it lies is asked again once the snapshots of its elements are stale.
  if (window.reported && shared.windowsOf && node.pid && now - window.shiftAt >= snapshotLifetime) {
    const Extents& own = *window.reported;
    const FrameIdentity identity{window.name, window.active};
    const auto listed = windowsOf(shared, *node.pid, false);
    window.shift =
        windowShift(listed.windows, own.x, own.y, own.width, own.height, tolerance, identity);
    // A window that opened since the list was made is looked for in a new one.
    if (!window.shift && listed.reused)
      window.shift = windowShift(windowsOf(shared, *node.pid, true).windows, own.x, own.y,
                                 own.width, own.height, tolerance, identity);
    window.shiftAt = now;
  }
  if (!window.shift) return std::nullopt;
  extents.x += window.shift->dx;
  extents.y += window.shift->dy;
  return extents;
}

Extents placeOnScreen(Shared& shared, NodeState& node, Extents extents, double now) {
  if (!node.window) return extents;
  std::shared_ptr<WindowPlacement> surface;
  // What a top-level says of itself tells its window from others of its size: read with its own
  // lock, never under a placement's.
  std::string name;
  std::optional<bool> active;
  {
    std::lock_guard lock(node.mutex);
    if (node.ref == node.window->topLevel) {
      if (node.name.value && node.name.value->ok()) name = node.name.value->value();
      if (node.states.value && node.states.value->ok())
        active = node.states.value->value().has(State::active) ||
                 now - node.window->frontAt.load() < snapshotLifetime;
    }
    if (node.ref != node.window->topLevel && node.role.value && node.role.value->ok() &&
        mayHaveOwnSurface(node.role.value->value())) {
      if (!node.surface) node.surface = std::make_shared<WindowPlacement>(node.ref);
      surface = node.surface;
    }
  }
  if (surface) {
    if (auto placed =
            placeOnScreen(shared, node, *surface, extents, now, surfaceTolerance, {name, active}))
      return *placed;
  }
  return placeOnScreen(shared, node, *node.window, extents, now, windowTolerance, {name, active})
      .value_or(extents);
}

StateSet conventionalStates(const NodeState& node, StateSet states) {
  // Inside a showing window (the walk reaches no other), a visible element is showing.
  if (node.conventions.visibleMeansShowing && node.window && node.ref != node.window->topLevel &&
      states.has(State::visible))
    states.bits |= std::uint64_t{1} << static_cast<unsigned>(State::showing);
  return states;
}

// Whether the last read able to tell found `ref` in a page its stack does not show.
bool unshown(Shared& shared, const ObjectRef& ref) {
  std::lock_guard lock(shared.unshownMutex);
  const auto found = shared.unshown.find(ref.bus);
  return found != shared.unshown.end() && found->second.count(ref.path) > 0;
}

// What a stack does not show is not visible, whatever it says.
StateSet unseen(StateSet states) {
  states.bits &= ~StateSet::of({State::visible, State::showing}).bits;
  return states;
}

// Each fact as an answer brings it, its node's mutex held.
void storeStates(Shared& shared, NodeState& node, AXError error,
                 const std::optional<std::vector<std::uint32_t>>& words, double now) {
  std::optional<StateSet> states;
  if (words) {
    states = conventionalStates(node, StateSet::fromWords(*words));
    if (node.conventions.stackPagesStayVisible && unshown(shared, node.ref))
      states = unseen(*states);
  }
  store(node.states, error, states, now);
}

void storeInterfaces(Shared& shared, NodeState& node, AXError error,
                     std::optional<std::uint32_t> flags, double now) {
  store(node.interfaces, error, flags, now);
  if (error == AXError::success && flags) rememberInterfaces(shared, node.ref, *flags);
}

void storeName(NodeState& node, AXError error, std::optional<std::string> name, double now) {
  std::optional<std::uint32_t> role;
  if (node.role.value && node.role.value->ok()) role = node.role.value->value();
  if (name) *name = std::string(ownName(*name, role, node.conventions));
  store(node.name, error, std::move(name), now);
}

void storeChildren(NodeState& node, AXError error,
                   const std::optional<std::vector<ObjectRef>>& refs, double now) {
  std::optional<std::vector<NodeStatePtr>> states;
  if (refs) {
    const std::vector<NodeStatePtr>* previous =
        node.children.value && node.children.value->ok() ? &node.children.value->value() : nullptr;
    states = childStates(node, *refs, previous);
    if (node.role.value && node.role.value->ok()) {
      const std::uint32_t role = node.role.value->value();
      for (const auto& child : *states) {
        std::lock_guard childLock(child->mutex);
        child->parentRole = role;
      }
    }
  }
  store(node.children, error, std::move(states), now);
}

// Where a node's reported frame is drawn, by its parent's: a parent whose frame is not known yet
// lends its shift alone. A node asked again once the read that reached it has let its parent go
// (a target checked before its press) keeps the shift it was placed by. Takes the node's mutex,
// then the parent's, never both at once.
Shift shiftOf(const NodeState& node, const Extents& reported) {
  std::shared_ptr<const NodeState> parent;
  Shift own;
  {
    std::lock_guard lock(node.mutex);
    parent = node.parentState.lock();
    own = node.frameShift;
  }
  if (!parent) return own;
  std::lock_guard lock(parent->mutex);
  if (!parent->reportedExtents) return parent->frameShift;
  const Extents& p = *parent->reportedExtents;
  return childShift({p.x, p.y, p.width, p.height}, parent->frameShift,
                    {reported.x, reported.y, reported.width, reported.height});
}

// When a list of actions whose names are still to come was read: never fresh.
constexpr double awaitingNames = -1e18;

// Stores one answer. For actions, the indexes of the names to ask one by one are returned.
std::vector<int> applyReply(Shared& shared, NodeState& node, Need need, AXError error,
                            const QVariant& value, double now) {
  std::optional<Extents> extents;
  std::optional<Shift> shift;
  if (need == needExtents) {
    extents = decodeExtents(value);
    if (extents && error == AXError::success) extents = placeOnScreen(shared, node, *extents, now);
    if (extents && error == AXError::success && node.conventions.mendsShiftedChildren)
      shift = shiftOf(node, *extents);
  }
  std::optional<NodeStatePtr> selected;
  if (need == needSelection && error == AXError::success) {
    if (auto item = decodeReference(value))
      selected = item->isNull() ? nullptr : stateNear(*item, node);
  }
  std::lock_guard lock(node.mutex);
  switch (need) {
    case needRole:
      store(node.role, error, decodeUint(value), now);
      break;
    case needStates:
      storeStates(shared, node, error, decodeUints(value), now);
      break;
    case needInterfaces: {
      const auto names = decodeStrings(value);
      storeInterfaces(
          shared, node, error,
          names ? std::optional<std::uint32_t>(interfacesFromNames(*names)) : std::nullopt, now);
      break;
    }
    case needExtents:
      if (shift) {
        node.reportedExtents = extents;
        node.frameShift = *shift;
        extents->x += shift->dx;
        extents->y += shift->dy;
      }
      store(node.extents, error, extents, now);
      node.frameSkipped = false;
      break;
    case needName:
      storeName(node, error, decodeString(value), now);
      break;
    case needDescription:
      store(node.description, error, decodeString(value), now);
      break;
    case needChildren:
      storeChildren(node, error, decodeReferences(value), now);
      break;
    case needAttributes:
      store(node.attributes, error, decodeStringMap(value), now);
      break;
    case needActions: {
      // Listed, or nameless until the names asked by index arrive; the listed names that cannot
      // be taken as they are are asked by index too.
      std::optional<std::vector<std::string>> names;
      if (node.conventions.listsActions)
        names = decodeActionNames(value);
      else if (auto count = decodeUint(unwrapVariant(value)); count && *count <= maxActions)
        names.emplace(*count);
      std::vector<int> asked;
      if (names) asked = actionNamesToAsk(*names, node.conventions.listsTranslatedActions);
      store(node.actions, error, names, now);
      if (error == AXError::success && !asked.empty()) {
        // Not an answer until the names are in: a read that ends before they arrive (a time-out
        // cuts it short) leaves the list to be asked again, not to serve as nameless actions.
        node.actions.at = awaitingNames;
        return asked;
      }
      break;
    }
    case needLabelledBy:
      store(node.labelledBy, error, decodeRelationTargets(value, relationLabelledBy), now);
      break;
    case needValue: {
      bool number = false;
      const double current = unwrapVariant(value).toDouble(&number);
      // What is not a number is no value, not a broken answer.
      if (error == AXError::success && !number) error = AXError::noValue;
      store(node.currentValue, error, number ? std::optional<double>(current) : std::nullopt, now);
      break;
    }
    case needSelection:
      store(node.selected, error, std::move(selected), now);
      break;
    case needChildCount:
      store(node.childCount, error, decodeUint(unwrapVariant(value)), now);
      break;
    case needParent:
      if (error == AXError::success) {
        if (auto parent = decodeReference(unwrapVariant(value))) {
          node.parent = *parent;
          if (!parent->isNull() && node.placement == Placement::unknown)
            node.placement = parent->isRoot() ? Placement::topLevel : Placement::inside;
        }
      }
      break;
  }
  return {};
}

// The names asked by index, once every one of them was answered.
void applyNamesByIndex(NodeState& node, const std::vector<std::optional<std::string>>& answers,
                       double now) {
  std::lock_guard lock(node.mutex);
  if (!node.actions.value || !node.actions.value->ok() || node.actions.at != awaitingNames) return;
  node.actions.value =
      AXResult<std::vector<std::string>>(actionNamesByIndex(node.actions.value->value(), answers));
  node.actions.at = now;
}

// The interface a question belongs to, when not every object offers it.
std::uint32_t interfaceAsked(Need need) {
  switch (need) {
    case needExtents:
      return Interface::componentInterface;
    case needActions:
      return Interface::actionInterface;
    case needValue:
      return Interface::valueInterface;
    case needSelection:
      return Interface::selectionInterface;
    default:
      return 0;
  }
}
constexpr unsigned gatedNeeds = needExtents | needActions | needValue | needSelection;

// A frame left unasked: the node is named no further, and a reader who wants the frame after all
// asks it then, with whatever else it asks. A read leaves hundreds unasked; a walk wants one now
// and then (the box a small control borrows), a hit test the few at each level it goes down.
void noteFrameSkipped(NodeState& node, double now) {
  std::lock_guard lock(node.mutex);
  if (!node.extents.fresh(now)) node.frameSkipped = true;
}

struct Asks {
  unsigned now = 0;
  // Asked once the answer about the node's interfaces is in.
  unsigned afterInterfaces = 0;
};

// A field a person types into, which a placeholder may name.
bool isTextField(std::uint32_t role) {
  switch (static_cast<Role>(role)) {
    case Role::entry:
    case Role::passwordText:
    case Role::spinButton:
    case Role::text:
      return true;
    default:
      return false;
  }
}

// A table, a tree or a list: the objects that hold a child per cell or row of their model.
bool mayHoldCells(std::uint32_t role) {
  switch (static_cast<Role>(role)) {
    case Role::table:
    case Role::treeTable:
    case Role::tree:
    case Role::list:
    case Role::listBox:
      return true;
    default:
      return false;
  }
}

// What to ask of `node` out of `needs`: what it does not know freshly (or, for the needs in
// `live`, at all), where a question of an interface goes only to a node known to offer it. A
// node known not to offer it has the answer "no value" without asking; one whose interfaces are
// not known yet is asked them first.
Asks plan(Shared& shared, NodeState& node, unsigned needs, double now, unsigned live) {
  if (needs & needUsedExtents) {
    needs &= ~needUsedExtents;
    if (frameUnused(node))
      noteFrameSkipped(node, now);
    else
      needs |= needExtents;
  }
  std::optional<std::uint32_t> remembered;
  bool interfacesUnknown = false;
  {
    std::lock_guard lock(node.mutex);
    interfacesUnknown = !node.interfaces.value || !node.interfaces.value->ok();
  }
  if (interfacesUnknown && (needs & (gatedNeeds | needInterfaces)))
    remembered = knownInterfaces(shared, node.ref);
  std::lock_guard lock(node.mutex);
  if (remembered) {
    node.interfaces.value = AXResult<std::uint32_t>(*remembered);
    node.interfaces.at = now;
  }
  Asks asks;
  asks.now = needs & ~(freshMask(node, now) & ~live);
  if ((asks.now & needAttributes) && node.conventions.attributesNameOnlyTextFields &&
      node.role.value && node.role.value->ok() && !isTextField(node.role.value->value())) {
    node.attributes = {
        AXResult<std::map<std::string, std::string>>(std::map<std::string, std::string>{}), now};
    asks.now &= ~needAttributes;
  }
  if ((asks.now & needChildren) && node.conventions.countsChildrenFirst) {
    // Its children once its role is known; a table's, a tree's or a list's once it said how many.
    const bool roleKnown = node.role.fresh(now) && node.role.value->ok();
    const auto& count = node.childCount.value;
    if (!roleKnown) {
      asks.now = (asks.now & ~needChildren) | needRole;
      asks.afterInterfaces |= needChildren;
    } else if (mayHoldCells(node.role.value->value())) {
      if (!node.childCount.fresh(now)) {
        asks.now = (asks.now & ~needChildren) | needChildCount;
        asks.afterInterfaces |= needChildren;
      } else if (count->ok() && count->value() > countedChildrenLimit) {
        // Read as having none: the walk looks at nothing below it.
        node.children = {AXResult<std::vector<NodeStatePtr>>(std::vector<NodeStatePtr>{}), now};
        asks.now &= ~needChildren;
      }
    }
  }
  const unsigned gated = asks.now & gatedNeeds;
  if (!gated) return asks;
  const auto& interfaces = node.interfaces.value;
  if (!interfaces) {
    // A toolkit's convention tells of frames and actions only.
    const unsigned unknown =
        gated & ~(offersFramesAndActions(node) ? needExtents | needActions : 0U);
    if (!unknown) return asks;
    asks.now = (asks.now & ~unknown) | needInterfaces;
    asks.afterInterfaces |= unknown;
    return asks;
  }
  for (unsigned bit = 1; bit <= lastNeed; bit <<= 1) {
    if (!(gated & bit)) continue;
    const auto need = static_cast<Need>(bit);
    if (interfaces->ok() && (interfaces->value() & interfaceAsked(need))) continue;
    asks.now &= ~bit;
    // A node that could not say what it offers is not asked, and its answer is not made up: it
    // is asked again once a new answer about its interfaces is in. A node that is gone, or that
    // does not offer the interface, has the answer it would have given.
    if (!interfaces->ok() && interfaces->error() != AXError::invalidUIElement) continue;
    const AXError error = interfaces->ok() ? AXError::noValue : interfaces->error();
    if (need == needExtents) node.extents = {AXResult<Extents>(error), now};
    if (need == needActions) node.actions = {AXResult<std::vector<std::string>>(error), now};
    if (need == needValue) node.currentValue = {AXResult<double>(error), now};
    if (need == needSelection) node.selected = {AXResult<NodeStatePtr>(error), now};
  }
  return asks;
}

// White space names nothing: a walk reads past it. Asked of every name read ahead, so plain
// ASCII is judged without decoding.
bool blank(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return std::ranges::all_of(unicode::scalars(text), unicode::isWhiteSpace);
    if (!unicode::isWhiteSpace(byte)) return false;
  }
  return true;
}

bool nameIsEmpty(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  return node.name.value && node.name.value->ok() && blank(node.name.value->value());
}

bool describedFreshly(const NodeState& node, double now) {
  std::lock_guard lock(node.mutex);
  return node.description.fresh(now) && node.description.value->ok() &&
         !blank(node.description.value->value());
}

// A plain container large enough to be seen: the walk asks whether it can be pressed.
bool mayBeClickableGroup(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (!node.role.value || !node.role.value->ok()) return false;
  const auto role = static_cast<Role>(node.role.value->value());
  if (role != Role::filler && role != Role::panel) return false;
  if (!node.extents.value || !node.extents.value->ok()) return false;
  const Extents& extents = node.extents.value->value();
  return extents.width >= 4 && extents.height >= 4;
}

// What only shows something (an icon, a text, a heading): named further only when it offers an
// action.
bool showsOnly(Role role) {
  switch (role) {
    case Role::acceleratorLabel:
    case Role::animation:
    case Role::canvas:
    case Role::caption:
    case Role::drawingArea:
    case Role::heading:
    case Role::icon:
    case Role::image:
    case Role::label:
    case Role::levelBar:
    case Role::paragraph:
    case Role::progressBar:
    case Role::section:
    case Role::separator:
    case Role::staticText:
    case Role::statusBar:
    case Role::toolTip:
      return true;
    default:
      return false;
  }
}

// Whether the walk may look for another name of a nameless node: it names the controls. What
// only shows something and offers no action is asked that only when the walk needs it, so a
// window of many nameless pictures is not asked four more questions for each.
bool mayBeNamed(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  // Unknown, or actions it has (one that offers no Action interface has none).
  if (!node.actions.value) return true;
  if (node.actions.value->ok() ? !node.actions.value->value().empty()
                               : node.actions.value->error() != AXError::noValue)
    return true;
  if (!node.role.value || !node.role.value->ok()) return true;
  return !showsOnly(static_cast<Role>(node.role.value->value()));
}

// Whether a nameless control that nothing else names is named by its value, once its name, its
// description, its attributes, its labels and its interfaces are in: the number of a slider or
// a spin button, or the item a pop-up list shows: the question that reads it, or none. Text is
// named by what it holds, and asked that only when the walk needs it.
unsigned namedByValue(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  const auto blankOrAbsent = [](const Fact<std::string>& fact) {
    return fact.value && (!fact.value->ok() || blank(fact.value->value()));
  };
  const auto& labels = node.labelledBy.value;
  if (!blankOrAbsent(node.name) || !blankOrAbsent(node.description) || !labels ||
      (labels->ok() && !labels->value().empty()))
    return 0;
  if (node.attributes.value && node.attributes.value->ok() &&
      node.attributes.value->value().count("placeholder-text"))
    return 0;
  if (!node.role.value || !node.role.value->ok() || !node.interfaces.value ||
      !node.interfaces.value->ok())
    return 0;
  RoleFacts facts;
  facts.role = node.role.value->value();
  if (node.states.value && node.states.value->ok()) facts.states = node.states.value->value();
  facts.interfaces = node.interfaces.value->value();
  facts.placement = node.placement;
  facts.parentRole = node.parentRole;
  const std::string role = axRole(facts);
  if (isTextValueRole(role) || role == "AXStaticText") return 0;
  if (valueIsSelectedItem(facts.role, facts.interfaces)) return needSelection;
  return (facts.interfaces & Interface::valueInterface) ? needValue : 0U;
}

// Whether a nameless node may be named further whatever its actions turn out to be.
bool namedWhateverItsActions(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  return node.role.value && node.role.value->ok() &&
         !showsOnly(static_cast<Role>(node.role.value->value()));
}

bool outside(const Extents& inner, const Extents& outer) {
  if (inner.width <= 0 || inner.height <= 0) return false;
  return inner.x + inner.width <= outer.x || outer.x + outer.width <= inner.x ||
         inner.y + inner.height <= outer.y || outer.y + outer.height <= inner.y;
}

// A showing page its browser has not placed yet (see awaitPlacement).
bool unplaced(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (!node.role.value || !node.role.value->ok() ||
      static_cast<Role>(node.role.value->value()) != Role::documentWeb)
    return false;
  if (!node.extents.value || !node.extents.value->ok()) return false;
  const Extents& frame = node.extents.value->value();
  return frame.x == -1 && frame.y == -1 && frame.width == -1 && frame.height == -1;
}

std::optional<Extents> knownExtents(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (!node.extents.value || !node.extents.value->ok()) return std::nullopt;
  return node.extents.value->value();
}

// An application's cache as it answered, decoded.
struct CacheAnswer {
  AXError error = AXError::cannotComplete;
  std::vector<CacheItem> items;
};

CacheAnswer askCache(Bus& bus, const QString& busName, double timeout) {
  Batch batch(bus, timeout);
  batch.add(busName, QStringLiteral("/org/a11y/atspi/cache"),
            QStringLiteral("org.a11y.atspi.Cache"), QStringLiteral("GetItems"));
  batch.run();
  CacheAnswer answer{batch.error(0), {}};
  if (answer.error != AXError::success) return answer;
  if (auto items = decodeCacheItems(batch.argument(0)))
    answer.items = std::move(*items);
  else
    answer.error = AXError::failure;
  return answer;
}

// How long an early answer of a cache describes the application well enough: a read-ahead takes it
// a few milliseconds after it was asked, one that comes later (another read's) asks anew.
constexpr double earlyCacheLifetime = 0.5;

}  // namespace

struct EarlyCache {
  double sentAt = 0;
  // Its destruction waits for the thread, which the call's time-out bounds.
  std::future<CacheAnswer> answer;
};

namespace {

std::shared_ptr<EarlyCache> takeEarlyCache(Shared& shared, const QString& bus) {
  std::shared_ptr<EarlyCache> early;
  {
    std::lock_guard lock(shared.earlyCacheMutex);
    const auto found = shared.earlyCache.find(bus);
    if (found == shared.earlyCache.end()) return nullptr;
    early = std::move(found->second);
    shared.earlyCache.erase(found);
  }
  // One too old is dropped outside the lock: it may still wait for its thread.
  if (monotonicSeconds() - early->sentAt >= earlyCacheLifetime) return nullptr;
  return early;
}

// What a toolkit that describes every object a client has met in one answer of its cache said of
// them: a read-ahead of a window learns from it what it would otherwise ask of each node in turn,
// level after level. What the application has not described (objects no client has met yet,
// children made since) is asked as before.
class CacheIndex {
 public:
  // Asks the application of `window` for its cache, when its toolkit keeps one.
  void read(Shared& shared, const NodeStatePtr& window, double timeout) {
    if (!window->conventions.cachesItems) return;
    {
      std::lock_guard lock(window->mutex);
      const bool topLevel = window->placement == Placement::topLevel ||
                            (window->window && window->ref == window->window->topLevel);
      if (!topLevel) return;
    }
    asked_ = true;
    CacheAnswer answer;
    {
      stageTrace::Scope scope(Stage::walk);
      scope.weigh(Stage::walk, 1);
      if (auto early = takeEarlyCache(shared, window->ref.bus))
        answer = early->answer.get();
      else
        answer = askCache(shared.bus, window->ref.bus, timeout);
    }
    if (answer.error != AXError::success) return;
    items_ = std::move(answer.items);
    byPath_.reserve(items_.size());
    for (const CacheItem& item : items_) {
      if (item.ref.bus != window->ref.bus) continue;
      byPath_[item.ref.path] = &item;
      // One that is not among its parent's children (a browser's pop-up, kept beside the button
      // that opens it) is not counted as one.
      if (item.index >= 0) byParent_[item.parent.path].push_back(&item);
    }
    if (window->conventions.stackPagesStayVisible) {
      shared.setUnshown(window->ref.bus, hiddenStackPages(items_));
    }
  }

  // Stores what the cache says of `node` unless its facts are fresh already; its children only
  // when the cache holds each of them at its place (it may still list one that is gone, or miss
  // one). Whether it knew the node.
  bool learn(Shared& shared, NodeState& node, double now) const {
    const auto found = byPath_.find(node.ref.path);
    if (found == byPath_.end()) return false;
    const CacheItem& item = *found->second;
    std::optional<std::vector<ObjectRef>> refs;
    if (const auto listed = byParent_.find(node.ref.path); listed != byParent_.end()) {
      std::vector<const CacheItem*> kids = listed->second;
      std::sort(kids.begin(), kids.end(),
                [](const CacheItem* a, const CacheItem* b) { return a->index < b->index; });
      bool complete = static_cast<int>(kids.size()) == item.childCount;
      for (std::size_t i = 0; complete && i < kids.size(); ++i)
        complete = kids[i]->index == static_cast<int>(i);
      if (complete) {
        refs.emplace();
        for (const CacheItem* kid : kids)
          refs->push_back(kid->ref);
      }
    } else if (item.childCount == 0) {
      refs.emplace();
    }
    // A pop-up's children take its surface's placement, found only once its frame is in: they
    // are asked after it, as a read without the cache asks them.
    if (mayHaveOwnSurface(item.role) && node.window && node.ref != node.window->topLevel)
      refs.reset();
    const bool hidden = node.conventions.stackPagesStayVisible && unshown(shared, node.ref);
    std::lock_guard lock(node.mutex);
    if (node.role.fresh(now) && node.states.fresh(now) && !hidden) {
      // Children an earlier answer of the cache did not describe yet.
      if (refs && !node.children.fresh(now)) storeChildren(node, AXError::success, refs, now);
      return true;
    }
    store(node.role, AXError::success, std::optional<std::uint32_t>(item.role), now);
    storeStates(shared, node, AXError::success, item.states, now);
    storeInterfaces(shared, node, AXError::success, item.interfaces, now);
    storeName(node, AXError::success, item.name, now);
    store(node.description, AXError::success, std::optional<std::string>(item.description), now);
    if (refs) storeChildren(node, AXError::success, refs, now);
    return true;
  }

  // Whether the cache describes `node` as holding more children than it lists: no client has met
  // the others yet. A pop-up's are left to the walk, which asks them after its frame.
  bool childrenUnmet(const NodeState& node) const {
    const auto found = byPath_.find(node.ref.path);
    if (found == byPath_.end()) return false;
    const auto listed = byParent_.find(node.ref.path);
    if (found->second->childCount <=
        (listed == byParent_.end() ? 0 : static_cast<int>(listed->second.size())))
      return false;
    return !mayHaveOwnSurface(found->second->role) || !node.window ||
           node.ref == node.window->topLevel;
  }

  // A showing node the cache reaches below a window, with the one it was reached through.
  struct Learnt {
    NodeStatePtr node;
    const NodeState* parent = nullptr;
    int depth = 0;
  };

  // Learns the showing nodes below `window` that the cache reaches, breadth first, at most
  // `maxNodes`; returns them, `window` first.
  std::vector<Learnt> learnTree(Shared& shared, const NodeStatePtr& window, double now,
                                std::size_t maxNodes) const {
    std::vector<Learnt> showing;
    if (byPath_.empty()) return showing;
    std::deque<Learnt> queue{{window, nullptr, 0}};
    while (!queue.empty() && showing.size() < maxNodes) {
      Learnt next = std::move(queue.front());
      queue.pop_front();
      if (!learn(shared, *next.node, now) || !isShowing(*next.node)) continue;
      std::lock_guard lock(next.node->mutex);
      if (next.node->children.fresh(now) && next.node->children.value->ok())
        for (const auto& child : next.node->children.value->value())
          queue.push_back({child, next.node.get(), next.depth + 1});
      showing.push_back(std::move(next));
    }
    return showing;
  }

 private:
  std::vector<CacheItem> items_;
  std::unordered_map<QString, const CacheItem*> byPath_;
  std::unordered_map<QString, std::vector<const CacheItem*>> byParent_;
  bool asked_ = false;

 public:
  // Whether the read asked the application for its cache.
  bool asked() const { return asked_; }
};

// A read that met at least this many nodes the cache did not describe asks it again: one answer
// describing them costs about what asking a dozen nodes does.
constexpr std::size_t meetingWorthAnotherAnswer = 16;

// The read-ahead of one subtree. Replies come back in the order the calls went out, so a node's
// last call answered means all of its calls are.
class TreeFetch {
 public:
  TreeFetch(Shared& shared, double timeout, std::size_t maxNodes)
      : shared_(shared),
        timeout_(timeout),
        pipeline_(shared.bus, timeout),
        now_(monotonicSeconds()),
        maxNodes_(maxNodes) {}

  AXError run(const NodeStatePtr& root) {
    cache_.read(shared_, root, timeout_);
    auto learnt = cache_.learnTree(shared_, root, now_, maxNodes_);
    stageTrace::Scope scope(Stage::walk);
    if (root->conventions.cachesOnlyMetItems && cache_.asked()) {
      std::size_t met = 0;
      if (meet(*root, unmet(root, learnt), met) == AXError::cannotComplete)
        return AXError::cannotComplete;
      if (met >= meetingWorthAnotherAnswer) {
        cache_ = CacheIndex();
        cache_.read(shared_, root, timeout_);
        learnt = cache_.learnTree(shared_, root, now_, maxNodes_);
      }
    }
    bounds_ = knownExtents(*root);
    if (learnt.size() > 1) {
      // The frames of every showing node the cache describes are asked at once, not level after
      // level, and each node is opened as its own frame arrives: its details go out while the
      // application still answers for the frames after it.
      for (const auto& entry : learnt)
        learnt_.emplace(entry.node.get(), entry.parent);
      for (const auto& entry : learnt) {
        ask(entry.node, snapshotNeeds,
            [this, node = entry.node, depth = entry.depth] { open(node, depth); });
      }
    } else {
      ask(root, snapshotNeeds, [this, root] { open(root, 0); });
    }
    pipeline_.sendUntil(now_ + readAheadSeconds);
    const AXError error = pipeline_.run();
    if (pipeline_.stoppedSending()) shared_.readAheadCutAt.store(now_);
    for (std::size_t stage = 0; stage < stageTrace::stageCount; ++stage)
      scope.weigh(static_cast<Stage>(stage), sent_[stage]);
    return error;
  }

  // The showing pages the read found not placed yet.
  const std::vector<NodeStatePtr>& unplacedPages() const { return unplaced_; }
  // How many nodes the read reached, and how many of them the cache described.
  std::size_t visited() const { return visited_; }
  std::size_t describedByCache() const { return learnt_.size(); }
  // How many of the nodes it reached the cache's answer did not describe at all.
  std::size_t undescribed() const { return undescribed_; }
  bool askedCache() const { return cache_.asked(); }

 private:
  // How many answers a node's questions may wait on, one after another, before what depends on
  // them is asked: its interfaces or role, then how many children it has.
  static constexpr int laterRounds = 2;

  // `rounds` more answers may be waited for before what depends on them is asked.
  void ask(const NodeStatePtr& node, unsigned needs, std::function<void()> then,
           int rounds = laterRounds) {
    const Asks asks = plan(shared_, *node, needs, now_, 0);
    if (asks.afterInterfaces && rounds > 0) {
      then = [this, node, gated = asks.afterInterfaces, rounds, then = std::move(then)]() mutable {
        // Asked of the interfaces the answer says it offers; nothing more when none came.
        ask(node, gated & ~needInterfaces, std::move(then), rounds - 1);
      };
    }
    send(node, rounds == laterRounds ? asks.now : asks.now & ~needInterfaces, std::move(then));
  }

  void send(const NodeStatePtr& node, unsigned missing, std::function<void()> then) {
    if (missing == 0) {
      if (then) then();
      return;
    }
    unsigned last = 0;
    for (unsigned bit = 1; bit <= lastNeed; bit <<= 1)
      if (missing & bit) last = bit;
    for (unsigned bit = 1; bit <= lastNeed; bit <<= 1) {
      if (!(missing & bit)) continue;
      const auto need = static_cast<Need>(bit);
      const Call call = callFor(need, *node);
      ++sent_[static_cast<std::size_t>(stageOf(need))];
      auto done = bit == last ? std::move(then) : std::function<void()>();
      pipeline_.add(
          node->ref, call.interface, call.method, call.arguments,
          [this, node, need, done = std::move(done)](AXError error, const QDBusMessage& reply) {
            const QVariant value =
                reply.arguments().isEmpty() ? QVariant() : reply.arguments().first();
            askNamesByIndex(node, applyReply(shared_, *node, need, error, value, now_));
            if (done) done();
          });
    }
  }

  // The showing nodes whose children no client has met yet; the window itself when the cache did
  // not describe it.
  std::vector<ObjectRef> unmet(const NodeStatePtr& root,
                               const std::vector<CacheIndex::Learnt>& learnt) const {
    std::vector<ObjectRef> refs;
    if (learnt.empty()) {
      std::lock_guard lock(root->mutex);
      if (!std::exchange(root->childrenMet, true)) refs.push_back(root->ref);
    }
    for (const auto& entry : learnt) {
      if (!cache_.childrenUnmet(*entry.node)) continue;
      std::lock_guard lock(entry.node->mutex);
      if (std::exchange(entry.node->childrenMet, true)) continue;
      refs.push_back(entry.node->ref);
    }
    return refs;
  }

  // Asks the children of every node below `from`, level after level in one pipeline, only so
  // that the application meets them: its cache then describes them all in one answer, where the
  // walk would ask each its role, states and children in turn. The answers themselves are left
  // to that answer and the walk (a pop-up's children wait for its frame). Below a node with many
  // children it goes no further: most of those are rows not showing, which the walk leaves.
  // Counts in `met` the nodes it met below `root`; cannotComplete when the application did not
  // answer in time.
  AXError meet(const NodeState& root, const std::vector<ObjectRef>& from, std::size_t& met) {
    if (from.empty()) return AXError::success;
    Pipeline pipeline(shared_.bus, timeout_);
    const Call call = callFor(needChildren, root);
    std::function<void(const ObjectRef&, int)> children = [&](const ObjectRef& ref, int depth) {
      ++sent_[static_cast<std::size_t>(Stage::walk)];
      pipeline.add(ref, call.interface, call.method, call.arguments,
                   [&, depth, bus = ref.bus](AXError error, const QDBusMessage& reply) {
                     if (error != AXError::success || reply.arguments().isEmpty()) return;
                     const auto refs = decodeReferences(reply.arguments().first());
                     if (!refs) return;
                     met += refs->size();
                     if (refs->size() > statesFirstAbove || depth + 1 >= maxTreeDepth) return;
                     for (const ObjectRef& child : *refs)
                       if (child.bus == bus && met < maxNodes_) children(child, depth + 1);
                   });
    };
    for (const ObjectRef& ref : from)
      children(ref, 0);
    pipeline.sendUntil(now_ + readAheadSeconds);
    return pipeline.run();
  }

  void askNamesByIndex(const NodeStatePtr& node, const std::vector<int>& indexes) {
    if (indexes.empty()) return;
    std::size_t count = 0;
    {
      std::lock_guard lock(node->mutex);
      if (node->actions.value && node->actions.value->ok())
        count = node->actions.value->value().size();
    }
    auto answers = std::make_shared<std::vector<std::optional<std::string>>>(count);
    sent_[static_cast<std::size_t>(Stage::details)] += static_cast<long>(indexes.size());
    auto answered = std::make_shared<bool>(true);
    for (const int index : indexes) {
      const Call call = actionNameCall(index);
      const bool last = index == indexes.back();
      pipeline_.add(
          node->ref, call.interface, call.method, call.arguments,
          [this, node, answers, answered, index, last](AXError error, const QDBusMessage& reply) {
            if (error == AXError::success && !reply.arguments().isEmpty())
              (*answers)[index] = decodeString(reply.arguments().first());
            *answered = *answered && error != AXError::cannotComplete;
            if (last && *answered) applyNamesByIndex(*node, *answers, now_);
          });
    }
  }

  // A node whose snapshot is known: its details when it may become a target, then its children
  // when the walk may look at them. One the cache described waits for the node it was reached
  // through, so that below a node the walk does not look into nothing is asked, as a read without
  // the cache would leave it.
  void open(const NodeStatePtr& node, int depth) {
    if (unplaced(*node)) unplaced_.push_back(node);
    if (const auto found = learnt_.find(node.get()); found != learnt_.end() && found->second) {
      const auto parent = handled_.find(found->second);
      if (parent == handled_.end()) {
        waiting_[found->second].push_back({node, depth});
        return;
      }
      if (parent->second) return close(*node);
    }
    if (!isShowing(*node) || monotonicSeconds() - now_ > readAheadSeconds) return close(*node);
    if (depth > 0 && wantsDetails(*node)) {
      // A control without a name is named from its description, placeholder or text next: the
      // walk asks those one by one, so they are read ahead too, but for a description already
      // known, which names it before the others are looked at. Whether a nameless element may be
      // named so hangs on its actions only for what merely shows something.
      constexpr unsigned naming =
          needDescription | needAttributes | needInterfaces | needLabelledBy;
      auto then = [this, node] { askValue(node); };
      // An item the walk clicks is pressed by no action of its own.
      const unsigned details = clickedItem(*node) ? needName : snapshotDetails;
      if (nameIsEmpty(*node) && namedWhateverItsActions(*node) && !describedFreshly(*node, now_)) {
        ask(node, details | naming, then);
      } else {
        ask(node, details, [this, node, then] {
          if (nameIsEmpty(*node) && mayBeNamed(*node) && !describedFreshly(*node, now_))
            ask(node, naming, then);
        });
      }
    } else if (depth > 0 && mayBeClickableGroup(*node)) {
      ask(node, needActions, {});
    }
    if (!openChildren(node, depth)) return close(*node);
    handled_.emplace(node.get(), false);
    release(*node);
  }

  // A control that none of its name, description or label names is named by its value: the
  // number it holds, or the item its pop-up list shows, with that item's name.
  void askValue(const NodeStatePtr& node) {
    const unsigned need = namedByValue(*node);
    if (need == needValue) ask(node, needValue, {});
    if (need == needSelection) askSelection(node, true);
  }

  // The item `holder` says is selected and its name; when a list holds none itself, those its
  // first children hold.
  void askSelection(const NodeStatePtr& holder, bool list) {
    ask(holder, needSelection, [this, holder, list] {
      NodeStatePtr item;
      std::vector<NodeStatePtr> children;
      {
        std::lock_guard lock(holder->mutex);
        if (holder->selected.value && holder->selected.value->ok())
          item = holder->selected.value->value();
        if (list && !item && holder->children.value && holder->children.value->ok())
          children = holder->children.value->value();
      }
      if (item) return ask(item, needName, {});
      if (children.size() > maxSelectionHolders) children.resize(maxSelectionHolders);
      for (const auto& child : children)
        askSelection(child, false);
    });
  }

  void close(const NodeState& node) {
    handled_[&node] = true;
    release(node);
  }

  // Opens the described nodes that waited for `node`.
  void release(const NodeState& node) {
    const auto found = waiting_.find(&node);
    if (found == waiting_.end()) return;
    const auto waiting = std::move(found->second);
    waiting_.erase(found);
    for (const auto& [child, depth] : waiting)
      open(child, depth);
  }

  // Asks for the children of `node` the walk may look at, but those the cache described, which
  // are asked on their own; whether the walk may look into it.
  bool openChildren(const NodeStatePtr& node, int depth) {
    if (depth >= maxTreeDepth) return false;
    if (depth > 0 && bounds_) {
      if (auto extents = knownExtents(*node); extents && outside(*extents, *bounds_)) return false;
    }
    std::vector<NodeStatePtr> children;
    {
      std::lock_guard lock(node->mutex);
      if (!node->children.value || !node->children.value->ok()) return true;
      children = node->children.value->value();
      if (visited_ + children.size() > maxNodes_) return false;
      node->childrenReadAheadAt = now_;
    }
    visited_ += children.size();
    const bool statesFirst = children.size() > statesFirstAbove;
    for (const auto& child : children) {
      if (learnt_.count(child.get())) continue;
      const bool described = cache_.learn(shared_, *child, now_);
      if (!described) ++undescribed_;
      // One the cache says is not showing is never opened: its frame and the rest go unasked.
      if (described && !isShowing(*child)) continue;
      auto openChild = [this, child, depth] { open(child, depth + 1); };
      if (!statesFirst) {
        ask(child, snapshotNeeds, openChild);
        continue;
      }
      ask(child, needStates, [this, child, openChild] {
        if (isShowing(*child)) ask(child, snapshotNeeds, openChild);
      });
    }
    return true;
  }

  Shared& shared_;
  const double timeout_;
  std::vector<NodeStatePtr> unplaced_;
  Pipeline pipeline_;
  const double now_;
  const std::size_t maxNodes_;
  std::size_t visited_ = 0;
  std::size_t undescribed_ = 0;
  std::optional<Extents> bounds_;
  CacheIndex cache_;
  // The nodes the cache described, each with the one it was reached through; the nodes opened or
  // closed (true: the walk does not look at its children), and the described nodes waiting for
  // the one they were reached through.
  std::unordered_map<const NodeState*, const NodeState*> learnt_;
  std::unordered_map<const NodeState*, bool> handled_;
  std::unordered_map<const NodeState*, std::vector<std::pair<NodeStatePtr, int>>> waiting_;
  std::array<long, stageTrace::stageCount> sent_{};
};

}  // namespace

ListedWindows windowsOf(Shared& shared, std::int32_t pid, bool anew) {
  const double now = monotonicSeconds();
  {
    std::lock_guard lock(shared.windowListMutex);
    const auto& list = shared.windowList;
    if (!anew && list.pid == pid && now - list.at < windowListLifetime) return {list.windows, true};
  }
  stageTrace::Scope scope(Stage::window);
  ListedWindows listed{shared.windowsOf(pid), false};
  std::lock_guard lock(shared.windowListMutex);
  shared.windowList = {pid, listed.windows, now};
  return listed;
}

bool clickedItem(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (!node.role.value || !node.role.value->ok() || !node.states.value || !node.states.value->ok())
    return false;
  switch (static_cast<Role>(node.role.value->value())) {
    case Role::listItem:
    case Role::tableRow:
    case Role::treeItem:
    case Role::tableCell:
      return node.states.value->value().has(State::focusable) ||
             node.states.value->value().has(State::selectable);
    default:
      return false;
  }
}

// Plain containers, bars and small text are labelled only in rare cases the walk asks about on
// its own; a window of thousands of such nodes is read a third faster without their names and
// actions.
bool wantsDetails(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (node.frameSkipped) return false;
  if (!node.role.value || !node.role.value->ok()) return true;
  const auto role = static_cast<Role>(node.role.value->value());
  // What is drawn nowhere (the rows a list view keeps for later, a page it does not show) is
  // never labelled, but for a toggle that lends its parent's frame.
  if (node.extents.value && node.extents.value->ok() && role != Role::checkBox &&
      role != Role::toggleButton && role != Role::radioButton) {
    const Extents& extents = node.extents.value->value();
    if (extents.width < 4 || extents.height < 4) return false;
  }
  switch (role) {
    case Role::filler:
    case Role::panel:
    case Role::scrollBar:
    case Role::separator:
      return false;
    case Role::label:
    case Role::staticText:
    case Role::paragraph: {
      // Text at least this large may be pressable.
      if (!node.extents.value || !node.extents.value->ok()) return true;
      const Extents& extents = node.extents.value->value();
      return extents.width >= 30 && extents.height >= 30;
    }
    default:
      return true;
  }
}

namespace {

// Roles whose elements no walk labels or clips to, whatever they offer.
bool decorationRole(Role role) {
  switch (role) {
    case Role::separator:
    case Role::progressBar:
    case Role::levelBar:
    case Role::scrollBar:
      return true;
    default:
      return false;
  }
}

// Plain containers, texts and pictures: labelled only when they can be pressed.
bool plainRole(Role role) {
  switch (role) {
    case Role::filler:
    case Role::panel:
    case Role::section:
    case Role::label:
    case Role::staticText:
    case Role::paragraph:
    case Role::caption:
    case Role::heading:
    case Role::image:
    case Role::icon:
    case Role::animation:
      return true;
    default:
      return false;
  }
}

std::optional<Role> knownRole(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (!node.role.value || !node.role.value->ok()) return std::nullopt;
  return static_cast<Role>(node.role.value->value());
}

// A plain container that may be a scroll area: one of two or three children of which one is a
// scroll bar or a container that may hold nothing but scroll bars (how a scroll area looks where
// the toolkit names it no scroll pane). Unknown children may be anything.
bool mayHoldScrollBar(const NodeState& node) {
  std::vector<NodeStatePtr> children;
  {
    std::lock_guard lock(node.mutex);
    if (!node.children.value || !node.children.value->ok()) return true;
    children = node.children.value->value();
  }
  if (children.size() < 2 || children.size() > 3) return false;
  return std::any_of(children.begin(), children.end(), [](const NodeStatePtr& child) {
    const auto role = knownRole(*child);
    return !role || *role == Role::scrollBar ||
           roleNeedsChildRoles(static_cast<std::uint32_t>(*role));
  });
}

}  // namespace

bool frameUnused(const NodeState& node) {
  // Where frames are mended, each is placed by its parent's.
  if (node.ref.isRoot() || node.conventions.mendsShiftedChildren) return false;
  const auto role = knownRole(node);
  if (!role) return false;
  {
    std::lock_guard lock(node.mutex);
    const bool topLevel =
        node.placement == Placement::topLevel || (node.window && node.ref == node.window->topLevel);
    if (topLevel) return false;
    if (!decorationRole(*role)) {
      if (!plainRole(*role)) return false;
      // A walk judges a container a person lands on with the keyboard by its frame, as an item.
      if (node.states.value && node.states.value->ok() &&
          node.states.value->value().has(State::focusable))
        return false;
      const bool noAction = node.interfaces.value && node.interfaces.value->ok() &&
                            !(node.interfaces.value->value() & Interface::actionInterface);
      if (!noAction && !node.conventions.pressesOnlyOnControls) return false;
    }
  }
  return !roleNeedsChildRoles(static_cast<std::uint32_t>(*role)) || !mayHoldScrollBar(node);
}

bool offersFramesAndActions(const NodeState& node) {
  return node.conventions.offersFramesAndActions && !node.ref.isRoot();
}

bool isShowing(const NodeState& node) {
  std::lock_guard lock(node.mutex);
  if (!node.states.value || !node.states.value->ok()) return false;
  const StateSet states = node.states.value->value();
  return states.has(State::showing) && !states.has(State::defunct);
}

bool childrenReadAhead(const NodeState& node, double now) {
  std::lock_guard lock(node.mutex);
  return now - node.childrenReadAheadAt < snapshotLifetime;
}

std::optional<std::uint32_t> decodeUint(const QVariant& value) {
  bool ok = false;
  const uint number = value.toUInt(&ok);
  return ok ? std::optional<std::uint32_t>(number) : std::nullopt;
}

AXError fetch(Shared& shared, std::span<const NodeStatePtr> nodes, unsigned needs, double timeout,
              unsigned live) {
  const double now = monotonicSeconds();
  struct Pending {
    NodeState* node;
    Need need;
    int index;
  };
  std::vector<std::pair<NodeState*, std::vector<int>>> byIndex;
  // Three rounds at most: a later one asks what needed what an earlier one learnt (the
  // interfaces, the role, how many children).
  std::vector<std::pair<NodeState*, unsigned>> round;
  for (const auto& node : nodes)
    round.emplace_back(node.get(), needs);
  for (int number = 0; !round.empty(); ++number) {
    const bool first = number == 0;
    Batch batch(shared.bus, timeout);
    std::vector<Pending> pending;
    std::vector<std::pair<NodeState*, unsigned>> later;
    for (const auto& [node, asked] : round) {
      const Asks asks = plan(shared, *node, asked, now, live);
      if (number < 2 && asks.afterInterfaces) later.emplace_back(node, asks.afterInterfaces);
      const unsigned missing = first ? asks.now : asks.now & ~needInterfaces;
      for (unsigned bit = 1; bit <= lastNeed; bit <<= 1) {
        if (missing & bit) {
          const auto need = static_cast<Need>(bit);
          const Call call = callFor(need, *node);
          pending.push_back(
              {node, need, batch.add(node->ref, call.interface, call.method, call.arguments)});
        }
      }
    }
    round = std::move(later);
    if (batch.empty()) continue;
    {
      stageTrace::Scope scope(Stage::walk);
      for (const auto& p : pending)
        scope.weigh(stageOf(p.need), 1);
      batch.run();
    }

    // Children last: they take their parent's role, which may arrive in the same batch.
    std::stable_partition(pending.begin(), pending.end(),
                          [](const Pending& p) { return p.need != needChildren; });
    for (const auto& p : pending) {
      if (auto asked = applyReply(shared, *p.node, p.need, batch.error(p.index),
                                  batch.argument(p.index), now);
          !asked.empty())
        byIndex.emplace_back(p.node, std::move(asked));
    }
    if (batch.overall() != AXError::success) return batch.overall();
  }
  if (byIndex.empty()) return AXError::success;

  // The actions' names, all of them in one more batch.
  Batch names(shared.bus, timeout);
  std::vector<std::vector<int>> indexes(byIndex.size());
  for (std::size_t i = 0; i < byIndex.size(); ++i) {
    for (const int action : byIndex[i].second) {
      const Call call = actionNameCall(action);
      indexes[i].push_back(
          names.add(byIndex[i].first->ref, call.interface, call.method, call.arguments));
    }
  }
  {
    stageTrace::Scope scope(Stage::details);
    names.run();
  }
  for (std::size_t i = 0; i < byIndex.size(); ++i) {
    const std::vector<int>& actions = byIndex[i].second;
    std::vector<std::optional<std::string>> answers(
        static_cast<std::size_t>(*std::max_element(actions.begin(), actions.end())) + 1);
    bool answered = true;
    for (std::size_t k = 0; k < actions.size(); ++k) {
      const int index = indexes[i][k];
      answers[static_cast<std::size_t>(actions[k])] = names.error(index) == AXError::success
                                                          ? decodeString(names.argument(index))
                                                          : std::nullopt;
      answered = answered && names.error(index) != AXError::cannotComplete;
    }
    if (answered) applyNamesByIndex(*byIndex[i].first, answers, now);
  }
  return names.overall();
}

AXError fetchOne(Shared& shared, const NodeStatePtr& node, unsigned needs, double timeout) {
  return fetch(shared, std::span<const NodeStatePtr>(&node, 1), needs, timeout);
}

std::set<QString> hiddenStackPages(const std::vector<CacheItem>& items) {
  std::unordered_map<QString, const CacheItem*> byPath;
  std::unordered_map<QString, std::vector<const CacheItem*>> pagesOf;
  for (const CacheItem& item : items) {
    byPath[item.ref.path] = &item;
    if (static_cast<Role>(item.role) == Role::panel &&
        !(item.interfaces & Interface::componentInterface))
      pagesOf[item.parent.path].push_back(&item);
  }
  std::erase_if(pagesOf, [](const auto& stack) { return stack.second.size() < 2; });
  std::unordered_map<QString, QString> stackOf;
  for (const auto& [stack, pages] : pagesOf)
    for (const CacheItem* page : pages)
      stackOf[page->ref.path] = stack;

  // The page of each stack that the focus lies in, climbing from every focused object; a stack
  // the focus seems to lie in twice over is told nothing.
  std::unordered_map<QString, std::optional<QString>> shown;
  std::set<std::string> selectedTabs;
  for (const CacheItem& item : items) {
    const StateSet states = StateSet::fromWords(item.states);
    if (static_cast<Role>(item.role) == Role::pageTab && states.has(State::selected) &&
        !item.name.empty())
      selectedTabs.insert(item.name);
    if (!states.has(State::focused)) continue;
    const CacheItem* at = &item;
    for (int step = 0; at && step < 256; ++step) {
      if (const auto stack = stackOf.find(at->ref.path); stack != stackOf.end()) {
        auto [entry, added] = shown.try_emplace(stack->second, at->ref.path);
        if (!added && entry->second != at->ref.path) entry->second.reset();
      }
      const auto parent = byPath.find(at->parent.path);
      at = parent == byPath.end() || parent->second == at ? nullptr : parent->second;
    }
  }
  std::set<QString> hidden;
  for (const auto& [stack, pages] : pagesOf) {
    std::optional<QString> page;
    if (const auto focused = shown.find(stack); focused != shown.end()) {
      page = focused->second;
    } else {
      for (const CacheItem* candidate : pages) {
        if (!selectedTabs.count(candidate->name)) continue;
        if (page) {
          page.reset();
          break;
        }
        page = candidate->ref.path;
      }
    }
    if (!page) continue;
    for (const CacheItem* other : pages)
      if (other->ref.path != *page) hidden.insert(other->ref.path);
  }
  // Asked for its children, a stack names each page's content as its own child.
  std::vector<QString> contents;
  for (const CacheItem& item : items)
    if (hidden.count(item.parent.path)) contents.push_back(item.ref.path);
  hidden.insert(contents.begin(), contents.end());
  return hidden;
}

bool readAheadAllowed(const Shared& shared, double now) {
  return now - shared.readAheadCutAt.load() >= snapshotLifetime;
}

void askCacheEarly(Shared& shared, const NodeStatePtr& application, double timeout) {
  if (!application->conventions.cachesItems) return;
  auto early = std::make_shared<EarlyCache>();
  early->sentAt = monotonicSeconds();
  try {
    early->answer =
        std::async(std::launch::async, [&bus = shared.bus, name = application->ref.bus, timeout] {
          return askCache(bus, name, timeout);
        });
  } catch (const std::system_error&) {
    return;  // no thread to spare: the read-ahead asks for itself
  }
  std::shared_ptr<EarlyCache> replaced;
  std::lock_guard lock(shared.earlyCacheMutex);
  // Destroyed after the lock is let go: it may wait for its thread.
  replaced = std::exchange(shared.earlyCache[application->ref.bus], std::move(early));
}

namespace {

// How long a read waits for a page to be placed, and how often it asks meanwhile.
constexpr double placementWait = 0.5;
constexpr auto placementPoll = std::chrono::milliseconds(10);
// A page that was waited for in vain is not waited for again this long.
constexpr double placementRetry = 10.0;

// Forgets what was read below `node`: its descendants are asked again.
void forgetBelow(const NodeState& node, int depth = 0) {
  if (depth >= maxTreeDepth) return;
  std::vector<NodeStatePtr> children;
  {
    std::lock_guard lock(node.mutex);
    if (node.children.value && node.children.value->ok()) children = node.children.value->value();
  }
  for (const auto& child : children) {
    forgetBelow(*child, depth + 1);
    child->invalidate();
  }
}

// A browser that keeps its pages in processes of their own learns where a page's elements lie,
// and their names, only once a client first asks: until then, for some tens of milliseconds, it
// places every one of them at (-1, -1), -1 by -1, and names none. Whether `pages` are placed
// within placementWait, asked again meanwhile.
bool awaitPlacement(Shared& shared, std::span<const NodeStatePtr> pages, double timeout) {
  const double deadline = monotonicSeconds() + placementWait;
  for (const auto& page : pages) {
    std::lock_guard lock(page->mutex);
    page->placementAwaitedAt = monotonicSeconds();
  }
  while (monotonicSeconds() < deadline) {
    std::this_thread::sleep_for(placementPoll);
    if (fetch(shared, pages, needExtents, timeout, needExtents) == AXError::cannotComplete)
      return false;
    if (std::none_of(pages.begin(), pages.end(),
                     [](const NodeStatePtr& page) { return unplaced(*page); }))
      return true;
  }
  return false;
}

}  // namespace

// Marks hidden the pages of a stack below `root` that the toolkit leaves visible though it does
// not show them (see hiddenStackPages). A read whose cache answer described every node it reached
// knew them already; a toolkit that describes only the objects a client has met describes the
// nodes a read met first only once that read is done, so it is asked again then (and only then:
// asking again each time cost a GTK 4 read a fifth of its time). That answer also names what the
// read left unnamed (plain containers and texts), which the walk would otherwise ask one at a time.
void learnFromLateCache(Shared& shared, const NodeStatePtr& root, double timeout) {
  const CacheAnswer answer = askCache(shared.bus, root->ref.bus, timeout);
  if (answer.error != AXError::success) return;
  std::set<QString> hidden = hiddenStackPages(answer.items);
  shared.setUnshown(root->ref.bus, hidden);
  std::unordered_map<QString, const CacheItem*> byPath;
  byPath.reserve(answer.items.size());
  for (const CacheItem& item : answer.items)
    if (item.ref.bus == root->ref.bus) byPath.emplace(item.ref.path, &item);
  std::deque<NodeStatePtr> queue{root};
  const double now = monotonicSeconds();
  for (std::size_t seen = 0; !queue.empty() && seen < 20000; ++seen) {
    const NodeStatePtr node = std::move(queue.front());
    queue.pop_front();
    std::lock_guard lock(node->mutex);
    if (hidden.erase(node->ref.path)) {
      if (node->states.value && node->states.value->ok())
        node->states = {AXResult<StateSet>(unseen(node->states.value->value())), now};
      continue;
    }
    if (const auto item = byPath.find(node->ref.path); item != byPath.end()) {
      if (!node->name.fresh(now)) storeName(*node, AXError::success, item->second->name, now);
      if (!node->description.fresh(now))
        store(node->description, AXError::success,
              std::optional<std::string>(item->second->description), now);
    }
    if (node->children.value && node->children.value->ok())
      for (const auto& child : node->children.value->value())
        queue.push_back(child);
  }
}

AXError fetchTree(Shared& shared, const NodeStatePtr& root, double timeout, std::size_t maxNodes) {
  TreeFetch first(shared, timeout, maxNodes);
  const AXError error = first.run(root);
  if (error != AXError::cannotComplete && root->conventions.stackPagesStayVisible &&
      first.askedCache() && first.undescribed() > 0 &&
      first.describedByCache() * 2 < first.visited())
    learnFromLateCache(shared, root, timeout);
  std::vector<NodeStatePtr> pages;
  const double now = monotonicSeconds();
  for (const auto& page : first.unplacedPages()) {
    std::lock_guard lock(page->mutex);
    if (now - page->placementAwaitedAt >= placementRetry) pages.push_back(page);
  }
  if (error == AXError::cannotComplete || pages.empty() || !awaitPlacement(shared, pages, timeout))
    return error;
  for (const auto& page : pages)
    forgetBelow(*page);
  return TreeFetch(shared, timeout, maxNodes).run(root);
}

}  // namespace tovrel::platform::atspi
