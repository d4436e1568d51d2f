// The real input tap against real X input in the private desktop: what it hears, what it
// swallows, and that the keyboard always comes back.

#include <X11/keysym.h>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Keys.hpp"
#include "platform/x11/input/OwnEventLedger.hpp"
#include "platform/x11/input/X11KeyTable.hpp"
#include "platform/x11/input/X11Tap.hpp"
#include "tests/desktop/DesktopHarness.hpp"
#include "tests/desktop/QtTestApp.hpp"

namespace tovrel::desktoptest {
namespace {

using platform::EventType;
using platform::InputEvent;
using platform::KeyInterception;
namespace eventType = platform::eventType;

struct Heard {
  EventType type;
  InputEvent event;
};

class TapTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    qtApp();
    receiver_ = startReceiver();
    ASSERT_NE(receiver_, nullptr);
    ASSERT_TRUE(receiver_->activate());
  }

  void TearDown() override {
    tap_.reset();
    DesktopTest::TearDown();
  }

  // A tap whose decisions `decide` makes; everything it hears is kept in `heard_`.
  void startTap(KeyInterception interception,
                std::function<bool(EventType, const InputEvent&)> decide) {
    decide_ = std::move(decide);
    tap_ = platform::x11::X11Tap::create(
        0x0E401CFE,
        [this](EventType type, const InputEvent& event) {
          heard_.push_back({type, event});
          return decide_(type, event);
        },
        ledger_);
    ASSERT_NE(tap_, nullptr);
    source_ = tap_->addToMainLoop();
    tap_->enable(true);
    setInterception(std::move(interception));
  }

  void setInterception(KeyInterception interception) {
    tap_->setKeyInterception(interception);
    ASSERT_TRUE(tap_->waitUntilApplied(2.0));
  }

  bool heardKey(EventType type, std::uint16_t code) {
    return pumpUntil([&] {
      for (const Heard& heard : heard_)
        if (heard.type == type && heard.event.keyCode == code) return true;
      return false;
    });
  }

  void input(const std::function<void(Desktop&)>& act) { inputWhilePumping(desktop(), act); }

  // Lets the receiver catch up with everything typed so far.
  std::string typedAfter(std::size_t mark, const std::string& expected) {
    receiver_->log().waitFor(
        [&](const ReceiverEvent&) { return receiver_->log().typedText(mark) == expected; }, 5s,
        mark);
    pump(50ms);
    return receiver_->log().typedText(mark);
  }

  static KeyInterception allKeys() { return KeyInterception{true, {}, {}, {}}; }
  static KeyInterception entryChord() {
    return KeyInterception{
        false, {{Key::space, Modifiers{Modifiers::control, Modifiers::shift}}}, {}, {}};
  }

  // Control+Shift+Space, the entry chord, then "a b".
  void typeEntryChordThenText() {
    Keycode control = desktop().keycode(XK_Control_L);
    Keycode shift = desktop().keycode(XK_Shift_L);
    Keycode space = desktop().keycode(XK_space);
    input([&](Desktop& d) {
      d.hardwareKey(control, true);
      d.hardwareKey(shift, true);
      d.hardwareKey(space, true);
      d.hardwareKey(space, false);
      d.hardwareKey(shift, false);
      d.hardwareKey(control, false);
      d.hardwareType("a b");
    });
  }

  // Presses of Space the receiver got since `mark`.
  int spacesSince(std::size_t mark) {
    const auto space = static_cast<long>(desktop().keycode(XK_space));
    int spaces = 0;
    for (const ReceiverEvent& event : receiver_->log().since(mark))
      if (event.is("key-press") && event.number("code") == space) ++spaces;
    return spaces;
  }

  std::unique_ptr<Receiver> receiver_;
  std::shared_ptr<platform::x11::OwnEventLedger> ledger_ =
      std::make_shared<platform::x11::OwnEventLedger>();
  std::unique_ptr<platform::x11::X11Tap> tap_;
  std::unique_ptr<platform::TapSource> source_;
  std::function<bool(EventType, const InputEvent&)> decide_;
  std::vector<Heard> heard_;
};

TEST_F(TapTest, AnEntryChordIsSwallowedAndHeardWhileOtherKeysReachTheApplication) {
  startTap(entryChord(), [](EventType type, const InputEvent& event) {
    return type == eventType::keyDown && event.keyCode == Key::space;
  });
  const std::size_t mark = receiver_->log().size();
  typeEntryChordThenText();
  EXPECT_EQ(typedAfter(mark, "a b"), "a b");
  ASSERT_TRUE(heardKey(eventType::keyDown, Key::space));
  for (const Heard& heard : heard_)
    if (heard.type == eventType::keyDown && heard.event.keyCode == Key::space &&
        (heard.event.flags & platform::eventFlag::control)) {
      EXPECT_TRUE(heard.event.flags & platform::eventFlag::shift);
      EXPECT_TRUE(heard.event.flags & platform::eventFlag::leftControl);
    }
  // The chord's space never reached the application, the plain one did, once.
  EXPECT_EQ(spacesSince(mark), 1);
}

// A key whose answer comes too late, or that comes while an earlier answer is still outstanding, is
// swallowed all the same when it is the program's own whatever the answer (an entry chord while
// off, a mode's own key while it is on, unless a key the mode may end on is still to be acted on)
// and is still heard; any other such key passes.
TEST_F(TapTest, ALateOrWaitingKeyIsSwallowedOnlyWhenItIsTheProgramsOwn) {
  KeyInterception moving = allKeys();
  moving.modeKeys = {{Key::l, Modifiers{}}};
  KeyInterception searching = allKeys();
  searching.modeKeys = {{Key::q, Modifiers{}}};
  searching.modeKeysOnEveryLevel = true;
  const struct {
    const char* what;
    KeyInterception interception;
    std::function<void()> type;
    std::string typed;  // what reaches the application
    std::uint16_t heard;
  } rows[] = {
      {"entry chord while off", entryChord(), [&] { typeEntryChordThenText(); }, "a b", Key::space},
      // The second L comes while the first one's answer is still outstanding.
      {"Moving's key while on", moving, [&] { input([](Desktop& d) { d.hardwareType("llk"); }); },
       "k", Key::l},
      // Escape, answered late, may still end the mode when the main thread acts on it, and the L
      // after it comes before it does.
      {"Moving's key after Escape", moving,
       [&] {
         input([](Desktop& d) {
           d.hardwareTap(XK_l);
           std::this_thread::sleep_for(200ms);
           d.hardwareTap(XK_Escape);
           d.hardwareTap(XK_l);
         });
       },
       "\x1B"
       "l",
       Key::l},
      // A search's key typed with AltGr (the third-level shift) held.
      {"the search's key with AltGr", searching,
       [&] {
         input([](Desktop& d) {
           const Keycode levelThree = d.keycode(XK_ISO_Level3_Shift);
           d.hardwareKey(levelThree, true);
           d.hardwareTap(XK_q);
           d.hardwareKey(levelThree, false);
           d.hardwareType("k");
         });
       },
       "k", Key::q},
  };
  for (const auto& row : rows) {
    startTap(row.interception, [](EventType type, const InputEvent& event) {
      if (type != eventType::keyDown) return false;
      const bool chord = event.keyCode == Key::space;
      if (chord && !(event.flags & platform::eventFlag::control)) return false;
      std::this_thread::sleep_for(150ms);
      return true;
    });
    heard_.clear();
    const auto lateBefore = tap_->statistics().lateDecisions;
    const std::size_t mark = receiver_->log().size();
    row.type();
    EXPECT_EQ(typedAfter(mark, row.typed), row.typed) << row.what;
    EXPECT_TRUE(heardKey(eventType::keyDown, row.heard)) << row.what;
    EXPECT_GT(tap_->statistics().lateDecisions, lateBefore) << row.what << ": no answer was late";
    // Nothing is left held: another client can take the keyboard, and typing goes on.
    EXPECT_TRUE(pumpUntil([] { return !keyboardIsGrabbed(); })) << row.what;
    const std::size_t after = receiver_->log().size();
    input([](Desktop& d) { d.hardwareType("z"); });
    EXPECT_EQ(typedAfter(after, "z"), "z") << row.what;
  }
}

TEST_F(TapTest, ALoneRightAltTapIsHeardAndStillReachesTheApplication) {
  startTap({}, [](EventType, const InputEvent&) { return true; });  // would swallow all it could
  std::size_t mark = receiver_->log().size();
  Keycode rightAlt = desktop().keycode(XK_ISO_Level3_Shift);
  if (rightAlt == 0 || rightAlt != 108) rightAlt = 108;
  input([&](Desktop& d) {
    d.hardwareKey(rightAlt, true);
    d.hardwareKey(rightAlt, false);
  });
  ASSERT_TRUE(heardKey(eventType::flagsChanged, Key::rightOption));
  const Heard& down = heard_.front();
  EXPECT_EQ(down.type, eventType::flagsChanged);
  EXPECT_TRUE(down.event.flags & platform::eventFlag::rightOption);
  EXPECT_TRUE(pumpUntil([&] { return heard_.size() >= 2; }));
  EXPECT_FALSE(heard_[1].event.flags & platform::eventFlag::rightOption);
  EXPECT_TRUE(receiver_->log().waitFor(keyPress(rightAlt), 2s, mark));
  EXPECT_TRUE(receiver_->log().waitFor(keyRelease(rightAlt), 2s, mark));
}

// A toolkit takes a lone Alt tap as its own (Qt arms its menu bar, Firefox activates its own);
// one the program takes must not reach the focused application as a tap: its press never does.
// Other modifiers' taps stay the applications' own, and the modifier still makes chords.
TEST_F(TapTest, ATapTheProgramTakesReachesApplicationsAsAChordAndOtherTapsAsTaps) {
  startTap(KeyInterception{false, {}, {Key::rightOption}},
           [](EventType, const InputEvent&) { return false; });
  const Keycode rightAlt = 108;
  const Keycode leftAlt = desktop().keycode(XK_Alt_L);
  const Keycode f = desktop().keycode(XK_f);
  const struct {
    const char* what;
    Keycode modifier;
    bool pressReaches;
  } cases[] = {{"right Alt, the program's", rightAlt, false},
               {"left Alt, the application's", leftAlt, true},
               {"right Alt again", rightAlt, false}};
  for (const auto& c : cases) {
    heard_.clear();
    const std::size_t mark = receiver_->log().size();
    input([&](Desktop& d) {
      d.hardwareKey(c.modifier, true);
      d.hardwareKey(c.modifier, false);
    });
    ASSERT_TRUE(receiver_->log().waitFor(keyRelease(c.modifier), 2s, mark)) << c.what;
    int presses = 0;
    for (const ReceiverEvent& event : receiver_->log().since(mark)) {
      const bool key = event.is("key-press") || event.is("key-release");
      EXPECT_TRUE(!key || event.number("code") == static_cast<long>(c.modifier))
          << c.what << ": " << event;
      presses += event.is("key-press");
    }
    EXPECT_EQ(presses, c.pressReaches ? 1 : 0) << c.what;
    // The tap heard the modifier go down and up and nothing else: still a tap.
    ASSERT_TRUE(pumpUntil([&] { return heard_.size() >= 2; })) << c.what;
    pump(50ms);
    ASSERT_EQ(heard_.size(), 2u) << c.what;
    for (const Heard& heard : heard_)
      EXPECT_EQ(heard.type, eventType::flagsChanged) << c.what;
  }
  // Right Alt with F is still Alt+F for the application.
  const std::size_t mark = receiver_->log().size();
  input([&](Desktop& d) { d.hardwareChord({XK_Alt_R, XK_f}); });
  const auto chord = receiver_->log().waitFor(keyPress(f), 2s, mark);
  ASSERT_TRUE(chord);
  EXPECT_TRUE(chord->number("state") & 8) << *chord;  // Mod1, Alt
}

TEST_F(TapTest, WhileAModeIsOnSwallowedKeysNeverArriveAndOthersKeepTheirModifiers) {
  const auto taken = [](EventType type, const InputEvent& event) {
    return type == eventType::keyDown && (event.keyCode == Key::x || event.keyCode == Key::q);
  };
  startTap(allKeys(), taken);
  // The tap knows the same keys: it decides them without waiting for the main thread.
  tap_->setKeyOwnership([&](EventType type, const InputEvent& event) -> std::optional<bool> {
    if (type != eventType::keyDown) return std::nullopt;
    return taken(type, event);
  });
  std::size_t mark = receiver_->log().size();
  input([&](Desktop& d) { d.hardwareType("axbqc"); });
  EXPECT_EQ(typedAfter(mark, "abc"), "abc");
  for (const ReceiverEvent& event : receiver_->log().since(mark)) {
    EXPECT_NE(event.number("code"), static_cast<long>(desktop().keycode(XK_x))) << event;
    EXPECT_NE(event.number("code"), static_cast<long>(desktop().keycode(XK_q))) << event;
  }
  ASSERT_TRUE(heardKey(eventType::keyUp, Key::c));
  for (const Heard& heard : heard_) {
    if (heard.event.passedByTap) {
      EXPECT_FALSE(taken(heard.type, heard.event)) << heard.event.keyCode;
    }
  }
  // Control+C passes with its modifier: the application sees the control character.
  mark = receiver_->log().size();
  Keycode control = desktop().keycode(XK_Control_L);
  input([&](Desktop& d) {
    d.hardwareKey(control, true);
    d.hardwareTap(XK_c);
    d.hardwareKey(control, false);
  });
  auto copy = receiver_->log().waitFor(keyPress(desktop().keycode(XK_c)), 2s, mark);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->text(), "\x03");
}

TEST_F(TapTest, HoldingASwallowedKeyWhileTypingLosesNothing) {
  startTap(allKeys(), [](EventType type, const InputEvent& event) {
    return type == eventType::keyDown && event.keyCode == Key::x;
  });
  std::size_t mark = receiver_->log().size();
  Keycode x = desktop().keycode(XK_x);
  input([&](Desktop& d) {
    d.hardwareKey(x, true);
    d.hardwareType("ab");
    d.hardwareKey(x, false);
    d.hardwareType("c");
  });
  EXPECT_EQ(typedAfter(mark, "abc"), "abc");
  // The router heard x go down and come up exactly once each; the c typed after the release is
  // heard after it, so once c is in, so is everything about x.
  ASSERT_TRUE(heardKey(eventType::keyDown, Key::c));
  int downs = 0;
  int ups = 0;
  for (const Heard& heard : heard_) {
    if (heard.event.keyCode != Key::x) continue;
    downs += heard.type == eventType::keyDown && !heard.event.autorepeat;
    ups += heard.type == eventType::keyUp;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

TEST_F(TapTest, PointerMovesAreHeardOnlyWhileTheMaskWantsThem) {
  startTap({}, [](EventType, const InputEvent&) { return false; });
  auto rect = receiver_->rect();
  ASSERT_TRUE(rect);
  const std::uint64_t everything = 0x0E401CFE;
  const std::uint64_t motion = platform::eventMaskBit(eventType::mouseMoved) |
                               platform::eventMaskBit(eventType::leftMouseDragged) |
                               platform::eventMaskBit(eventType::rightMouseDragged) |
                               platform::eventMaskBit(eventType::otherMouseDragged);
  const struct {
    const char* what;
    std::uint64_t mask;
    bool moves;
  } cases[] = {
      {"everything", everything, true},
      {"without motion", everything & ~motion, false},
      {"everything again", everything, true},
  };
  auto heard = [&](EventType type) {
    return std::any_of(heard_.begin(), heard_.end(),
                       [&](const Heard& heard) { return heard.type == type; });
  };
  int step = 0;
  for (const auto& c : cases) {
    tap_->setEventMask(c.mask);
    ASSERT_TRUE(tap_->waitUntilApplied(2.0)) << c.what;
    heard_.clear();
    desktop().xtestMove(rect->centerX() + ++step, rect->centerY());
    // A wheel step, heard in every case, comes after the move it follows: a move the tap
    // listens for is handed on before it.
    desktop().xtestButton(4, true);
    desktop().xtestButton(4, false);
    ASSERT_TRUE(pumpUntil([&] { return heard(eventType::scrollWheel); }, 5s)) << c.what;
    EXPECT_EQ(heard(eventType::mouseMoved), c.moves) << c.what;
  }
}

TEST_F(TapTest, OwnSyntheticEventsAreMarkedAndTheSameKeysFromAnotherClientAreNot) {
  startTap(allKeys(), [](EventType, const InputEvent&) { return false; });
  constexpr std::int64_t marker = 0x5456524C;
  double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  Keycode a = desktop().keycode(XK_a);
  ledger_->record(platform::x11::OwnEventLedger::Kind::keyPress, a, marker, now);
  ledger_->record(platform::x11::OwnEventLedger::Kind::keyRelease, a, marker, now);
  desktop().xtestKey(a, true);  // matches the ledger: ours
  desktop().xtestKey(a, false);
  desktop().xtestKey(a, true);  // the ledger is used up: a test driver's
  desktop().xtestKey(a, false);
  ASSERT_TRUE(pumpUntil([&] { return heard_.size() >= 4; })) << heard_.size() << " heard";
  EXPECT_EQ(heard_[0].event.sourceUserData, marker);
  EXPECT_EQ(heard_[1].event.sourceUserData, marker);
  EXPECT_EQ(heard_[2].event.sourceUserData, 0);
  EXPECT_EQ(heard_[3].event.sourceUserData, 0);
}

// The program's own events posted while no tap listens are never heard: their ledger entries must
// not mark another client's same events, coming just after the tap starts, as the program's own.
TEST_F(TapTest, OwnEventsPostedBeforeTheTapListensMarkNothingThatFollows) {
  constexpr std::int64_t marker = 0x5456524C;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  Keycode a = desktop().keycode(XK_a);
  ledger_->record(platform::x11::OwnEventLedger::Kind::keyPress, a, marker, now);
  ledger_->record(platform::x11::OwnEventLedger::Kind::keyRelease, a, marker, now);
  desktop().xtestKey(a, true);  // the program's own, with nobody listening
  desktop().xtestKey(a, false);
  desktop().sync();
  startTap(allKeys(), [](EventType, const InputEvent&) { return false; });
  desktop().xtestKey(a, true);  // a test driver's
  desktop().xtestKey(a, false);
  ASSERT_TRUE(pumpUntil([&] { return heard_.size() >= 2; })) << heard_.size() << " heard";
  EXPECT_EQ(heard_[0].event.sourceUserData, 0);
  EXPECT_EQ(heard_[1].event.sourceUserData, 0);
}

TEST_F(TapTest, TheWindowManagersAltTabKeepsWorkingWhileOffAndWhileAModeIsOn) {
  if (!desktop().hasWindowManager()) GTEST_SKIP() << "needs the window manager";
  Receiver::Options second;
  second.title = "Tovrel second receiver";
  second.x = 600;
  auto other = startReceiver(second);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(receiver_->activate());
  Keycode alt = desktop().keycode(XK_Alt_L);
  Keycode tab = desktop().keycode(XK_Tab);
  auto altTab = [&] {
    input([&](Desktop& d) {
      d.hardwareKey(alt, true);
      d.hardwareKey(tab, true);
      d.hardwareKey(tab, false);
      d.hardwareKey(alt, false);
    });
  };
  auto waitForFocus = [&](WindowId window) {
    return pumpUntil([&] { return desktop().hasFocus(window); }, 3s);
  };
  // Modifier keys pass, as they do in every mode unless bound.
  startTap({}, [](EventType type, const InputEvent&) { return type == eventType::keyDown; });
  // The manager's cycle starts from the window it took as active, which it settles only after
  // the focus has moved.
  ASSERT_TRUE(pumpUntil([&] { return desktop().activeWindow() == receiver_->window(); }))
      << desktop().focusReport();
  // While off Tovrel grabs no key, so a Tab that reaches the window instead of the manager is the
  // manager's own timing (now and then it is not listening yet just after an activation): asked
  // again then, and only then.
  bool switched = false;
  bool receiverGotTab = false;
  for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
    const std::size_t mark = receiver_->log().size();
    altTab();
    switched = waitForFocus(other->window());
    receiverGotTab = receiver_->log().waitFor(keyPress(tab), 0ms, mark).has_value();
    if (!switched && !receiverGotTab) break;
  }
  EXPECT_TRUE(switched) << desktop().focusReport() << "; the receiver got Tab: " << receiverGotTab;
  setInterception(allKeys());
  altTab();
  EXPECT_TRUE(waitForFocus(receiver_->window())) << desktop().focusReport();
}

TEST_F(TapTest, ADeciderThatStallsLeavesTheKeyboardWorking) {
  std::atomic<bool> stalled = false;
  startTap(allKeys(), [&](EventType type, const InputEvent&) {
    if (type == eventType::keyDown && !stalled.exchange(true)) std::this_thread::sleep_for(2s);
    return true;  // would swallow everything, if only it answered in time
  });
  std::size_t mark = receiver_->log().size();
  // Typed from another connection; the typist also watches what arrives, because this thread is
  // stuck in the decider for two seconds from the first key on.
  std::atomic<bool> done = false;
  std::string arrived;
  std::chrono::steady_clock::duration took{};
  std::thread typist([&] {
    auto other = Desktop::open();
    ReceiverLog log(receiver_->log().path());
    auto start = std::chrono::steady_clock::now();
    other->hardwareType("abc");
    log.waitFor([&](const ReceiverEvent&) { return log.typedText(mark) == "abc"; }, 1500ms, mark);
    took = std::chrono::steady_clock::now() - start;
    arrived = log.typedText(mark);
    done = true;
  });
  pumpUntil([&] { return done.load(); }, 10s);
  typist.join();
  EXPECT_TRUE(stalled);
  EXPECT_EQ(arrived, "abc");
  EXPECT_LT(took, 1500ms) << "keys waited for the stalled decider";
  EXPECT_TRUE(pumpUntil([&] { return tap_->statistics().lateDecisions >= 1; }, 10s));
}

// After a pointer move the tap's thread asks the server where the pointer is. Key events that
// come in during that round trip wait in the connection's own queue, and a keyboard frozen for
// their answer sends nothing more to wake the thread: each press must be decided by itself.
TEST_F(TapTest, AKeyRightAfterAPointerMoveIsHeardWithoutFurtherInput) {
  std::atomic<int> releases = 0;
  startTap(allKeys(), [&](EventType type, const InputEvent& event) {
    if (type == eventType::keyUp && event.keyCode == Key::a) ++releases;
    return false;
  });
  auto rect = receiver_->rect();
  ASSERT_TRUE(rect);
  constexpr int rounds = 150;
  std::atomic<bool> done = false;
  int stalledAt = -1;
  std::thread typist([&] {
    auto other = Desktop::open();
    if (!other) {
      done = true;
      return;
    }
    const Keycode a = other->keycode(XK_a);
    for (int round = 0; round < rounds && stalledAt < 0; ++round) {
      other->xtestMove(rect->centerX() + (round % 2) * 7, rect->centerY());
      other->xtestKey(a, true);
      other->xtestKey(a, false);
      // Nothing else is sent until the tap has heard this release: a stalled tap stays stalled.
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (releases.load() <= round && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      if (releases.load() <= round) stalledAt = round;
    }
    done = true;
  });
  pumpUntil([&] { return done.load(); }, std::chrono::seconds(rounds * 11));
  typist.join();
  EXPECT_EQ(stalledAt, -1) << "the tap heard nothing more after round " << stalledAt;
  EXPECT_EQ(releases.load(), rounds);
}

TEST_F(TapTest, AThousandModeSwitchesWithKeysHeldLeaveNothingDown) {
  std::mt19937 random(20261208);
  startTap({}, [&](EventType type, const InputEvent&) {
    return type == eventType::keyDown && random() % 2 == 0;
  });
  const std::vector<Keysym> keys = {XK_a, XK_s, XK_d, XK_j, XK_k, XK_l, XK_Shift_L, XK_Control_L};
  std::vector<bool> held(keys.size(), false);
  // Typed on the keyboard device or through XTest, as the key's press chose: the tap lets each
  // go through the other, and a key's release comes from the device that pressed it.
  std::vector<bool> byHand(keys.size(), false);
  auto key = [&](std::size_t which, bool press) {
    if (press) byHand[which] = random() % 2 == 0;
    const Keycode code = desktop().keycode(keys[which]);
    byHand[which] ? desktop().hardwareKey(code, press) : desktop().xtestKey(code, press);
  };
  std::vector<bool> buttons(4, false);
  const std::size_t soakStart = receiver_->log().size();
  KeyInterception off{false, {{Key::space, Modifiers{Modifiers::control, Modifiers::shift}}}, {}};
  bool on = false;
  // Clicks land on the receiver: elsewhere they could open the window manager's menu.
  auto rect = receiver_->rect();
  ASSERT_TRUE(rect);
  desktop().xtestMove(rect->centerX(), rect->centerY());
  for (int step = 0; step < 1000; ++step) {
    std::size_t which = random() % keys.size();
    held[which] = !held[which];
    key(which, held[which]);
    if (random() % 4 == 0) {
      int button = 1 + static_cast<int>(random() % 2);
      buttons[button] = !buttons[button];
      desktop().xtestButton(button, buttons[button]);
    }
    on = !on;
    tap_->setKeyInterception(on ? allKeys() : off);
    pump(std::chrono::milliseconds(random() % 3));
  }
  for (std::size_t which = 0; which < keys.size(); ++which)
    if (held[which]) key(which, false);
  for (int button = 1; button <= 3; ++button)
    if (buttons[button]) desktop().xtestButton(button, false);
  tap_->setKeyInterception(off);
  ASSERT_TRUE(tap_->waitUntilApplied(2.0));
  // Every press the router heard has its release heard too. The releases reach the main loop
  // some time after the server has them: waited for, since a busy machine may take a while.
  auto unbalanced = [&] {
    std::map<std::uint16_t, int> balance;
    for (const Heard& heard : heard_) {
      if (heard.event.autorepeat) continue;
      bool down = heard.type == eventType::keyDown;
      if (heard.type == eventType::flagsChanged)
        down = (heard.event.keyCode == Key::leftShift &&
                (heard.event.flags & platform::eventFlag::leftShift)) ||
               (heard.event.keyCode == Key::leftControl &&
                (heard.event.flags & platform::eventFlag::leftControl));
      bool up = !down && (heard.type == eventType::keyUp || heard.type == eventType::flagsChanged);
      balance[heard.event.keyCode] += down ? 1 : up ? -1 : 0;
    }
    std::erase_if(balance, [](const auto& entry) { return entry.second == 0; });
    return balance;
  };
  pumpUntil(
      [&] {
        return unbalanced().empty() && desktop().keysDown().empty() &&
               desktop().buttonsDown().empty();
      },
      10s);
  EXPECT_TRUE(desktop().keysDown().empty());
  EXPECT_TRUE(desktop().buttonsDown().empty());
  for (auto [code, count] : unbalanced()) {
    std::string story;
    for (const Heard& heard : heard_) {
      if (heard.event.keyCode != code) continue;
      story += " " + std::to_string(heard.type) + "/" + std::to_string(heard.event.flags) +
               (heard.event.autorepeat ? "r" : "");
    }
    EXPECT_EQ(count, 0) << "key code " << code << ", heard (type/flags):" << story;
  }
  // And the keyboard still works. A first key marks where the soak's own keys end in the
  // receiver's log: a loaded receiver may still be logging keys the soak let through.
  ASSERT_TRUE(receiver_->activate());
  const std::size_t before = receiver_->log().size();
  input([&](Desktop& d) { d.hardwareType("x"); });
  ASSERT_TRUE(receiver_->log().waitFor(keyPress(desktop().keycode(XK_x)), 5s, before));
  std::size_t mark = receiver_->log().size();
  input([&](Desktop& d) { d.hardwareType("ok"); });
  EXPECT_EQ(typedAfter(mark, "ok"), "ok");
  // What the window saw of each key: its presses, each followed by its release.
  for (Keysym sym : keys) {
    const auto code = static_cast<long>(desktop().keycode(sym));
    bool down = false;
    for (const ReceiverEvent& event : receiver_->log().since(soakStart)) {
      if (event.number("code") != code || event.number("repeat", 0) != 0) continue;
      const bool press = event.is("key-press");
      if (!press && !event.is("key-release")) continue;
      EXPECT_NE(press, down) << "X keycode " << code << ": " << event;
      down = press;
    }
    EXPECT_FALSE(down) << "X keycode " << code << " stays down in the window";
  }
}

// Random overlapping keys, three or four at a time, modifiers among them, pressed and let go in
// any order, from the keyboard device and through XTest: in every mode the window sees each press
// of a key it was given followed by its release, and nothing of a key the tap took.
TEST_F(TapTest, OverlappingKeysReachTheWindowWholeOrNotAtAllInEveryMode) {
  std::mt19937 random(20261211);
  const std::vector<Keysym> keys = {XK_a,       XK_s,         XK_j,     XK_k,
                                    XK_Shift_L, XK_Control_L, XK_space, XK_Super_L};
  KeyInterception moving = allKeys();
  moving.modeKeys = {{Key::j, Modifiers{}}, {Key::k, Modifiers{}}, {Key::space, Modifiers{}}};
  const std::set<std::uint16_t> movingKeys = {Key::j, Key::k, Key::space, Key::leftCommand};
  const struct {
    const char* what;
    KeyInterception interception;
    bool ownership;  // the tap decides from the key ownership, without asking
  } modes[] = {
      {"off, Ctrl Space the entry chord",
       KeyInterception{false, {{Key::space, Modifiers{Modifiers::control}}}, {}, {}}, false},
      {"on, the main thread deciding", moving, false},
      {"on, the tap deciding", moving, true},
  };
  for (const auto& mode : modes) {
    // What became of each press of each key, in order: true when the tap took it.
    std::map<std::uint16_t, std::vector<bool>> taken;
    const bool on = mode.interception.allKeys;
    const auto takes = [&](EventType type, const InputEvent& event) {
      if (type != eventType::keyDown && type != eventType::flagsChanged) return false;
      // While off the chord is grabbed with exactly its modifiers.
      const std::uint64_t chordFlags = platform::eventFlag::control | platform::eventFlag::shift |
                                       platform::eventFlag::option | platform::eventFlag::command;
      if (!on)
        return event.keyCode == Key::space &&
               (event.flags & chordFlags) == platform::eventFlag::control;
      return movingKeys.contains(event.keyCode);
    };
    std::set<std::uint16_t> modifiersDown;
    startTap(mode.interception, [&](EventType type, const InputEvent& event) {
      bool down = type == eventType::keyDown && !event.autorepeat;
      if (type == eventType::flagsChanged)
        down = modifiersDown.insert(event.keyCode).second || !modifiersDown.erase(event.keyCode);
      const bool swallow = !event.passedByTap && takes(type, event);
      if (down) taken[event.keyCode].push_back(swallow);
      return swallow;
    });
    if (mode.ownership)
      tap_->setKeyOwnership([&](EventType type, const InputEvent& event) -> std::optional<bool> {
        if (type != eventType::keyDown) return std::nullopt;
        return takes(type, event);
      });
    const std::size_t mark = receiver_->log().size();
    input([&](Desktop& d) {
      for (int round = 0; round < 40; ++round) {
        std::vector<std::size_t> chosen(keys.size());
        std::iota(chosen.begin(), chosen.end(), 0);
        std::shuffle(chosen.begin(), chosen.end(), random);
        chosen.resize(3 + random() % 2);
        std::map<std::size_t, bool> synthetic;
        for (std::size_t which : chosen)
          synthetic[which] = random() % 2 == 0;
        auto key = [&](std::size_t which, bool press) {
          const Keycode code = d.keycode(keys[which]);
          synthetic[which] ? d.xtestKey(code, press) : d.hardwareKeyNow(code, press);
          std::this_thread::sleep_for(std::chrono::milliseconds(random() % 12));
        };
        for (std::size_t which : chosen)
          key(which, true);
        std::shuffle(chosen.begin(), chosen.end(), random);
        for (std::size_t which : chosen)
          key(which, false);
        d.sync();
      }
    });
    // A loaded window may still be reading the rounds' keys: once a key typed after them is in,
    // so is everything before it.
    ASSERT_TRUE(receiver_->activate());
    const std::size_t marker = receiver_->log().size();
    input([](Desktop& d) { d.hardwareType("x"); });
    ASSERT_TRUE(receiver_->log().waitFor(keyRelease(desktop().keycode(XK_x)), 5s, marker));
    const std::size_t end = receiver_->log().size();
    input([](Desktop& d) { d.hardwareType("as"); });
    EXPECT_EQ(typedAfter(end, "as"), "as") << mode.what;
    std::map<long, std::string> seen;
    for (const ReceiverEvent& event : receiver_->log().since(mark)) {
      if (event.is("key-press") && event.number("repeat", 0) == 0)
        seen[event.number("code")] += "+";
      if (event.is("key-release")) seen[event.number("code")] += "-";
    }
    // A press whose answer came too late, or came while one was outstanding, passes unless it is
    // one of the mode's own keys with no modifier: on a loaded machine the window may then see
    // presses the router took too, but each of them whole.
    const auto figures = tap_->statistics();
    const bool late = figures.lateDecisions + figures.passedWhileBusy > 0;
    for (Keysym sym : keys) {
      const Keycode code = desktop().keycode(sym);
      std::string expected;
      std::string atMost;
      for (bool tookIt : taken[platform::x11::keyCodeForXKeycode(code).value_or(0)]) {
        expected += tookIt ? "" : "+-";
        atMost += "+-";
      }
      const std::string& window = seen[static_cast<long>(code)];
      if (late && window != expected) {
        EXPECT_TRUE(window.size() % 2 == 0 && atMost.starts_with(window))
            << mode.what << ", answers late: what the window saw of X keycode " << code << ": "
            << window;
        EXPECT_GE(window.size(), expected.size()) << mode.what << ": X keycode " << code;
      } else {
        EXPECT_EQ(window, expected) << mode.what << ": what the window saw of X keycode " << code;
      }
    }
    EXPECT_TRUE(desktop().keysDown().empty()) << mode.what;
    tap_.reset();
  }
}

}  // namespace
}  // namespace tovrel::desktoptest
