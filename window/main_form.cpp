/*
 * Builds the main window from the toolkit and routes its events into the encrypt and decrypt
 * commands, which run on the files of the work place. The constructor creates the form and its
 * components in tab order, binds each list box to a lines view of the window's own storage, and
 * then attaches the handlers. The show event fills the alphabet table, opens any start path and
 * shows the start-up notice. A click or a drop on a command button goes through RunCommand, which
 * asks the work place for settings, runs the command with the window as its host, and turns the
 * outcome or a platform error into one message box.
 */
#include "window/main_form.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "cipher/key_tools.hpp"
#include "commands/file_commands.hpp"
#include "commands/messages.hpp"
#include "text/cp1251.hpp"

namespace linecipher {

// Set by main to the one form it builds; it stays null until then.
TForm1* Form1 = nullptr;

namespace {

constexpr auto kCaption = cp1251::Text("ъх0Кя5");

// The client area is just tall enough for the button row and the one-line result list: ListBox2
// starts at 32 and is 21 high, ending at 53 of 54.
platform::FormLayout MainFormLayout() {
  platform::FormLayout layout;
  layout.class_name = "TForm1";
  layout.caption = std::string(kCaption);
  layout.client_width = 520;
  layout.client_height = 54;
  layout.tool_window = true;
  layout.font_family = "MS Sans Serif";
  layout.font_pixels = 11;
  layout.desktop_centre = true;
  return layout;
}

// The braces fill the layout's fields in declaration order, so the caption goes third and the tab
// order fourth.
platform::ComponentLayout Place(const char* name, platform::Bounds bounds, int tab_order,
                                bool visible, std::string_view caption = {}) {
  return {name, bounds, std::string(caption), tab_order, visible};
}

// Returns the box so the binding fits in a member initializer. Each view is a member declared
// before form_, so it already exists when bound.
platform::ListBox& WithLines(platform::ListBox& box, const platform::TextLines& lines) {
  box.SetLines(lines);
  return box;
}

}  // namespace

// Relies on declaration order: the storage and its views come before form_, and form_ comes before
// the component references, so each initializer uses only members already built. Tab orders 0 to 9
// follow the order of the references.
TForm1::TForm1(platform::Application& application)
    : application_(application),
      form_(application.CreateForm(MainFormLayout())),
      LB1(WithLines(form_.CreateListBox(Place("LB1", {0, 88, 281, 69}, 0, false)), lb1_lines_)),
      BPlim(
          form_.CreateButton(Place("BPlim", {4, 4, 85, 25}, 1, true, cp1251::Text("Шифрование")))),
      BRPlim(form_.CreateButton(
          Place("BRPlim", {96, 4, 85, 25}, 2, true, cp1251::Text("Расшифровка")))),
      Bkluch(
          form_.CreateButton(Place("Bkluch", {376, 28, 75, 25}, 3, false, cp1251::Text("Ключ")))),
      BQuit(form_.CreateButton(Place("BQuit", {460, 4, 57, 25}, 4, true, cp1251::Text("Выход")))),
      ListBox1(WithLines(form_.CreateListBox(Place("ListBox1", {284, 88, 233, 69}, 5, false)),
                         list_box1_lines_)),
      ListBox2(WithLines(form_.CreateListBox(Place("ListBox2", {0, 32, 517, 21}, 6, true)),
                         list_box2_lines_)),
      // "Создфть", not "Создать", on purpose: it is this window's fixed caption, kept byte for
      // byte; do not correct it.
      BMKey(form_.CreateButton(
          Place("BMKey", {280, 28, 91, 25}, 7, false, cp1251::Text("Создфть Ключ")))),
      E1(form_.CreateEditBox(Place("E1", {0, 64, 517, 21}, 8, false))),
      ProgressBar1(form_.CreateProgressBar(Place("ProgressBar1", {188, 8, 265, 17}, 9, true))) {
  form_.SetOnShow([this] { FormShow(); });
  BPlim.SetOnClick([this] { BPlimClick(); });
  BRPlim.SetOnClick([this] { BRPlimClick(); });
  BQuit.SetOnClick([this] { BQuitClick(); });
  Bkluch.SetOnClick([this] { BkluchClick(); });
  BMKey.SetOnClick([this] { BMKeyClick(); });
  // onto is compared by address with the two command buttons below.
  form_.SetOnFileDrop([this](const std::string& path, const platform::Component* onto) {
    FileDropped(path, onto);
  });
}

void TForm1::FormShow() {
  BuildAlphabetTable(LB1Items);  // fills the table only while it is empty
  // A folder that cannot be entered is reported after the notice, which then names the
  // folder that the window works in instead.
  std::optional<platform::Error> failure;
  // std::exchange empties start_path_ before Open runs, so neither a later show event nor a failed
  // Open opens it again.
  if (!start_path_.empty()) {
    try {
      place_.Open(std::exchange(start_path_, {}));
    } catch (const platform::Error& e) {
      failure = e;
    }
  }
  // The notice is shown even when Open failed; the work place then keeps the state it had before.
  application_.MessageBox(place_.Notice(application_.ProgramFolder()),
                          messages::InformationCaption(), platform::MessageIcon::kInformation);
  if (failure) ShowFailure(*failure);
}

// A failed open returns before any command, so no command runs on the previous folder.
void TForm1::FileDropped(const std::string& path, const platform::Component* onto) {
  try {
    place_.Open(path);
  } catch (const platform::Error& e) {
    ShowFailure(e);
    return;
  }
  // A drop anywhere else only opens the path.
  if (onto == &BPlim) BPlimClick();
  if (onto == &BRPlim) BRPlimClick();
}

void TForm1::BPlimClick() { RunCommand(true); }

void TForm1::BRPlimClick() { RunCommand(false); }

// Errors from RefuseSameFile, Settings or either run of the command reach the outer catch and a
// single failure box. Only a kNoTrash error from the first run gets the retry question.
void TForm1::RunCommand(bool encrypt) {
  CommandOutcome outcome;
  try {
    place_.RefuseSameFile(encrypt);
    CommandSettings settings = place_.Settings(encrypt);
    const auto run = [&] {
      return encrypt ? EncryptFile(*this, settings) : DecryptFile(*this, settings);
    };
    try {
      outcome = run();
    } catch (const platform::Error& e) {
      // Any other kind is rethrown to the outer handler.
      if (e.GetKind() != platform::Error::Kind::kNoTrash) throw;
      // No trash can take the output's old text: replaced only when the user says so; No
      // leaves every file as it was.
      const OutcomeMessage why = PresentFailure(e, Audience::kBox);
      if (!application_.AskYesNo(
              why.text.Box() + "\n\n" + std::string(messages::ReplaceWithoutTrash()),
              messages::QuestionCaption())) {
        // Declining ends the command here, with no further box.
        return;
      }
      // The second run differs only in this setting. An error from it, including a second
      // kNoTrash, goes to the outer catch.
      settings.keep_newer_in_trash = false;
      outcome = run();
    }
  } catch (const platform::Error& e) {
    ShowFailure(e);
    return;
  }
  ShowOutcome(outcome, encrypt);
}

// Both names go through Shown, so after an Open they appear as full paths; with nothing opened
// they appear as the bare names.
void TForm1::ShowOutcome(const CommandOutcome& outcome, bool encrypted) {
  Show(PresentOutcome(outcome, {.encrypted = encrypted,
                                .input_shown = place_.Shown(place_.InputName(encrypted)),
                                .output_shown = place_.Shown(WorkPlace::OutputName(encrypted))}));
  // Only a finished command resets the bar; any other outcome leaves it where the command stopped.
  if (outcome.kind == CommandOutcome::Kind::kDone) ProgressBar1.SetPosition(0);
}

void TForm1::ShowFailure(const platform::Error& error) {
  Show(PresentFailure(error, Audience::kBox));
}

void TForm1::Show(const OutcomeMessage& message) {
  // An outcome without a caption of its own takes the application's title.
  const std::string_view caption =
      message.caption.empty() ? std::string_view(application_.Title()) : message.caption;
  application_.MessageBox(message.text.Box(), caption, message.icon);
}

void TForm1::BQuitClick() { application_.Terminate(); }

// Replaces the result list with the single fingerprint line of the table.
void TForm1::BkluchClick() {
  ListBox2Items.Clear();
  ListBox2Items.Append(KeyFingerprint(LB1Items));
}

void TForm1::BMKeyClick() { E1.SetText(MakeKeyAlphabet()); }

void TForm1::SetProgressMax(std::int32_t max) { ProgressBar1.SetMax(max); }

void TForm1::SetProgressPosition(std::int32_t position) { ProgressBar1.SetPosition(position); }

// Every command goes to the system's file access; the window keeps none of its own.
platform::FileAccess& TForm1::Files() { return platform::SystemFiles(); }

}  // namespace linecipher
