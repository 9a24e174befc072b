// The data exchange every page uses: values typed by the user are parsed
// and range-checked with the framework's texts, the numbers filled in, the
// focus put on the failing edit with its text selected, and nothing stored
// from a bad value or after it.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "platform/dialog.h"
#include "platform/driver.h"
#include "platform/message_box.h"
#include "ui/data_exchange.h"

namespace veltra {
namespace {

using namespace platform;
using testing::IsCommand;
using testing::RunWithUser;
using ui::DataExchange;

constexpr int kFirst = 101;
constexpr int kSecond = 102;
constexpr int kCheck = 110;
constexpr int kRadio = 120;
constexpr int kChoice = 130;
constexpr int kApply = 50;

// kWsGroup on the first radio and again on the drop-down bounds one radio group to the three
// buttons between them; only the first radio keeps a tab stop.
constexpr std::array kRows = {
    EditText(kFirst, {7, 7, 80, 14}).With(kEsAutoHScroll),
    EditText(kSecond, {7, 25, 80, 14}).With(kEsAutoHScroll),
    CheckBox(kCheck, "Bipolar", {95, 7, 60, 10}),
    RadioButton(kRadio, "External", {95, 20, 60, 10}).With(kWsGroup),
    RadioButton(kRadio + 1, "Up/Down", {95, 32, 60, 10}).Without(kWsTabStop),
    RadioButton(kRadio + 2, "PID", {95, 44, 60, 10}).Without(kWsTabStop),
    DropDownList(kChoice, {7, 45, 80, 60}).With(kWsGroup),
    PushButton(kApply, "Apply", {7, 70, 50, 14}),
    DefaultPushButton(kIdOk, "OK", {62, 70, 50, 14}),
    PushButton(kIdCancel, "Cancel", {117, 70, 50, 14}),
};

// Every call builds a new 170 by 90 template holding kRows, so each run in Apply gets a dialog of
// its own.
DialogTemplate Exchange() {
  DialogTemplate dialog;
  dialog.place = {0, 0, 170, 90};
  dialog.caption = "Exchange";
  dialog.controls = kRows;
  return dialog;
}

// While alive, it answers every message box with Ok so no box waits for a user, and records the
// box's text; the destructor sets the responder back to nullptr so later runs get none of this.
class MessageBoxes {
 public:
  MessageBoxes() {
    SetMessageBoxResponder([this](const MessageBoxRequest& request) {
      texts.push_back(request.text);
      return MessageBoxAnswer::Ok;
    });
  }
  ~MessageBoxes() { SetMessageBoxResponder(nullptr); }
  // Texts in the order the boxes were shown.
  std::vector<std::string> texts;
};

// What the user sees after pressing Apply with `typed` in the edits.
struct Outcome {
  // What save.Ok() returned, read after the exchanger finished, so a Fail raised inside the
  // exchanger counts.
  bool ok = false;
  // The exchanger's rendering of its variable after the Save pass; a refused value leaves the
  // starting value here.
  std::string stored;
  std::vector<std::string> messages;
  int focusedId = 0;
  // The focused edit's kEmGetSel result: selection start in the low word, end in the high word.
  std::uint32_t selection = 0;
};

// Types typed[i] into edit kFirst + i, clicks Apply, runs one Save pass through `exchange`, then
// reads the focus and its selection, so a failed pass shows where it left the user.
Outcome Apply(const std::vector<std::string>& typed, const std::function<std::string(DataExchange&)>& exchange) {
  // Declared before RunWithUser and read after it, so it catches every box shown during the Apply
  // click.
  MessageBoxes boxes;
  Outcome outcome;
  RunWithUser(
      Exchange(),
      [&](const Message& message) -> std::intptr_t {
        if (IsCommand(message, kApply)) {
          DataExchange save(message.window, DataExchange::Direction::Save);
          outcome.stored = exchange(save);
          outcome.ok = save.Ok();
          return 1;
        }
        // Nonzero only for the init message; every other message goes back unhandled.
        return message.id == kMsgInitDialog;
      },
      [&](Window dialog) {
        // The first string goes to kFirst (101), the second to kSecond (102 = 101 + 1).
        for (std::size_t i = 0; i < typed.size(); ++i) {
          driver::Type(driver::Control(dialog, kFirst + static_cast<int>(i)), typed[i]);
        }
        driver::Click(driver::Control(dialog, kApply));
        // Read after the click returns, once any message box has been answered and focus has
        // settled.
        const Window focused = driver::FocusedWindow(dialog);
        outcome.focusedId = ControlId(focused);
        outcome.selection = static_cast<std::uint32_t>(SendToWindow(focused, kEmGetSel));
      });
  outcome.messages = boxes.texts;
  return outcome;
}

// Each case types one string into kFirst over a variable that starts at 7, so a refused value
// stores "7", or "7.000000" for a floating value printed by std::to_string.
TEST(DataExchange, TypedValuesAreParsedAndRangeCheckedWithTheFrameworksTexts) {
  using Exchanger = std::function<std::string(DataExchange&)>;
  // Builds an Integer exchanger for the given bounds; the bounds appear verbatim in the range
  // message, e.g. 10 and 200000.
  auto integer = [](std::int32_t min, std::int32_t max) -> Exchanger {
    return [=](DataExchange& dx) {
      std::int32_t value = 7;
      dx.Integer(kFirst, value, min, max);
      return std::to_string(value);
    };
  };
  auto unsignedValue = [](DataExchange& dx) {
    std::uint32_t value = 7;
    dx.Unsigned(kFirst, value, 100, 5000);
    return std::to_string(value);
  };
  // Double with bounds 1 to 3000; std::to_string prints six decimals, so 2500.5 stores as
  // "2500.500000".
  auto number = [](DataExchange& dx) {
    double value = 7;
    dx.Float(kFirst, value, 1, 3000);
    return std::to_string(value);
  };
  // Float with no bounds; "0.00001" stores and prints as "0.000010".
  auto plainNumber = [](DataExchange& dx) {
    float value = 7;
    dx.Float(kFirst, value);
    return std::to_string(value);
  };
  // Expected cases: spaces around " 25 " are accepted, "99999999999" beyond int32 gets the
  // not-an-integer text rather than the range text, "-130" for an unsigned value gets the
  // positive-integer text, "1e2" reads as 100, and "nan" and "0,5" are refused as numbers.
  const struct {
    const char* typed;
    Exchanger exchange;
    bool ok;
    const char* message;
    const char* stored;
  } cases[] = {
      {"10000", integer(10, 200000), true, "", "10000"},
      {" 25 ", integer(10, 200000), true, "", "25"},
      {"5", integer(10, 200000), false, "Please enter an integer between 10 and 200000.", "7"},
      {"250000", integer(10, 200000), false, "Please enter an integer between 10 and 200000.", "7"},
      {"-3", integer(-5, 5), true, "", "-3"},
      {"12abc", integer(10, 200000), false, "Please enter an integer.", "7"},
      {"", integer(10, 200000), false, "Please enter an integer.", "7"},
      {"99999999999", integer(10, 200000), false, "Please enter an integer.", "7"},
      {"130", unsignedValue, true, "", "130"},
      {"-130", unsignedValue, false, "Please enter a positive integer.", "7"},
      {"6000", unsignedValue, false, "Please enter an integer between 100 and 5000.", "7"},
      {"2500.5", number, true, "", "2500.500000"},
      {"3000.5", number, false, "Please enter a number between 1 and 3000.", "7.000000"},
      {"1e2", number, true, "", "100.000000"},
      {"nan", number, false, "Please enter a number.", "7.000000"},
      {"0,5", plainNumber, false, "Please enter a number.", "7.000000"},
      {"0.00001", plainNumber, true, "", "0.000010"},
  };
  // Each case opens and ends a dialog of its own, so no focus or box carries over.
  for (const auto& c : cases) {
    const Outcome outcome = Apply({c.typed}, c.exchange);
    EXPECT_EQ(outcome.ok, c.ok) << c.typed;
    EXPECT_EQ(outcome.stored, c.stored) << c.typed;
    // A passing case must show no box, a failing one exactly its one text.
    EXPECT_EQ(outcome.messages, c.ok ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.typed;
    if (!c.ok) {
      // The focus on the bad value, all of it selected to be typed over.
      EXPECT_EQ(outcome.focusedId, kFirst) << c.typed;
      EXPECT_EQ(LowWord(outcome.selection), 0) << c.typed;
      // The whole typed text is selected: "250000" gives start 0 and end 6, an empty entry start 0
      // and end 0.
      EXPECT_EQ(HighWord(outcome.selection), std::string(c.typed).size()) << c.typed;
    }
  }
}

TEST(DataExchange, APassStopsAtItsFirstBadValue) {
  // "abc" fails in kFirst, so the pass stops there: kSecond's "also bad" is never read, second
  // keeps 2, and the later Fail shows nothing.
  const Outcome outcome = Apply({"abc", "also bad"}, [](DataExchange& dx) {
    std::int32_t first = 1;
    std::int32_t second = 2;
    dx.Integer(kFirst, first);
    dx.Integer(kSecond, second);
    dx.Fail(kSecond, "never shown");
    return std::to_string(first) + "," + std::to_string(second);
  });
  EXPECT_FALSE(outcome.ok);
  // Neither variable changed: first kept 1 and second kept 2.
  EXPECT_EQ(outcome.stored, "1,2");
  EXPECT_EQ(outcome.messages, (std::vector<std::string>{"Please enter an integer."}));
  EXPECT_EQ(outcome.focusedId, kFirst);
}

TEST(DataExchange, APagesOwnCheckFailsWithItsTextAndFocus) {
  // Integer without bounds accepts "15000", as the single message shows, so the failure comes only
  // from the page's own test id > 14999; kSecond's "5" is never exchanged.
  const Outcome outcome = Apply({"15000", "5"}, [](DataExchange& dx) {
    std::int32_t id = 0;
    dx.Integer(kFirst, id);
    if (id > 14999) dx.Fail(kFirst, "Please enter positive integer less or equal to 14999!");
    return std::to_string(id);
  });
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.messages, (std::vector<std::string>{"Please enter positive integer less or equal to 14999!"}));
  EXPECT_EQ(outcome.focusedId, kFirst);
}

// Loads values into the dialog at init, lets the user type only the alias, and saves on Apply,
// checking what the edits showed and what came back.
TEST(DataExchange, LoadingShowsValuesAsTheFrameworkFormatsThemAndSavingReadsThemBack) {
  struct Values {
    double ratio = 0.1;
    double small = 0.00001;
    float voltage = 150.0f;
    std::string alias = "VELTRA-";
    int bipolar = 1;
    int type = 2;
    int choice = 1;
  };
  Values loaded;
  Values saved;
  // Emptied and set to -7 so the assertions prove the Save pass wrote each field.
  saved.alias.clear();
  saved.bipolar = saved.type = saved.choice = -7;
  std::vector<std::string> shown;
  RunWithUser(
      Exchange(),
      [&](const Message& message) -> std::intptr_t {
        // One lambda serves both directions, so the check, radio and selection are loaded and
        // saved with the same ids.
        auto exchange = [&](DataExchange& dx, Values& values) {
          dx.Check(kCheck, values.bipolar);
          dx.Radio(kRadio, values.type);
          dx.Selection(kChoice, values.choice);
        };
        if (message.id == kMsgInitDialog) {
          // Items are added before the load so Selection can pick item 1, "Analog2".
          for (const char* item : {"Analog1", "Analog2", "Analog3"}) {
            SendItemMessage(message.window, kChoice, kCbAddString, 0, reinterpret_cast<std::intptr_t>(item));
          }
          DataExchange load(message.window, DataExchange::Direction::Load);
          // All three values load into the same edit and its text is read after each: 0.1 shows
          // "0.1", 0.00001 shows "1e-05", 150.0f shows "150".
          load.Float(kFirst, loaded.ratio);
          shown.push_back(ItemText(message.window, kFirst));
          load.Float(kFirst, loaded.small);
          shown.push_back(ItemText(message.window, kFirst));
          load.Float(kFirst, loaded.voltage, 0.0f, 300.0f);
          shown.push_back(ItemText(message.window, kFirst));
          // The alias is held to 15 characters: 17 typed come back as the first 15,
          // "VELTRA-01234567".
          load.Text(kSecond, loaded.alias, 15);
          exchange(load, loaded);
          return 1;
        }
        if (IsCommand(message, kApply)) {
          DataExchange save(message.window, DataExchange::Direction::Save);
          save.Text(kSecond, saved.alias, 15);
          // The user leaves the check, radio and list alone, so the save must return the loaded 1,
          // 2 and 1.
          exchange(save, saved);
          return 1;
        }
        return 0;
      },
      [](Window dialog) {
        // The alias edit takes at most 15 characters.
        driver::Type(driver::Control(dialog, kSecond), "VELTRA-0123456789");
        driver::Click(driver::Control(dialog, kApply));
      });
  EXPECT_EQ(shown, (std::vector<std::string>{"0.1", "1e-05", "150"}));
  EXPECT_EQ(saved.alias, "VELTRA-01234567");
  EXPECT_EQ(saved.bipolar, 1);
  EXPECT_EQ(saved.type, 2);
  EXPECT_EQ(saved.choice, 1);
}

}  // namespace
}  // namespace veltra
