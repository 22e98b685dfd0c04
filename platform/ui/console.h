// Settings of the console backend, which draws the visible dialogs on the
// terminal (standard error), and the answers the command line gives in
// place of a user.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Quiet: modeless dialogs (the progress window) are not drawn and do not
// take the keyboard (Ctrl-C still answers as their Cancel button); message
// boxes are still printed and modal dialogs still ask.
void SetConsoleQuiet(bool quiet);

// Whether a modeless dialog (a progress window) made now would be seen: the
// desktop shows the windows, or the console draws its status line (standard
// error a terminal, not quiet). A step that nothing would show needs no
// window, nor a thread for one; it hears Ctrl-C through ConsoleInterrupts.
bool ModelessDialogsShown();

// Ctrl-C for a step that shows no window: from its making until Stop (or
// its end), Ctrl-C is taken as a progress window's Cancel button takes it
// (a second one ends the program), and Interrupted tells whether it came.
class ConsoleInterrupts {
public:
    ConsoleInterrupts();
    ~ConsoleInterrupts() { Stop(); }
    ConsoleInterrupts(const ConsoleInterrupts&) = delete;
    ConsoleInterrupts& operator=(const ConsoleInterrupts&) = delete;

    // Ctrl-C is this step's no longer, as when its window closes. Harmless
    // when repeated.
    void Stop();
    // Whether Ctrl-C came since the object was made. Cheap and safe from
    // any thread, so that a transfer can ask it while it runs.
    bool Interrupted() const;

private:
    std::uint64_t from_;
    std::atomic<bool> watching_ {true};
};

// What the command line answers in the save file dialog. With a file name
// the dialog does not ask: it is filled in with these answers and confirmed,
// on a terminal or not. Without one, the dialog asks on the terminal with
// the type and check boxes set as answered; with no terminal it cannot run.
struct ConsoleFileDialogAnswers {
    std::optional<std::string> fileName;  // typed as the file name
    // Without a file name: the folder to save in, under the name the
    // dialog proposes with the chosen type's extension. `claim` (may be
    // empty) is given that path first: it may change it to another name
    // it has taken for the caller, or refuse it (false, the dialog then
    // ends without a file: NameRejected).
    std::optional<std::string> folder;
    std::function<bool(std::string& path)> claim;
    // The type whose pattern has this extension ("mht" for "*.mht"). When
    // not given, a file name with one of the types' extensions chooses it.
    std::optional<std::string> fileType;
    // Check boxes of the dialog's panel, by their text: checked or not. A
    // box not named keeps the state the dialog gave it.
    std::vector<std::pair<std::string, bool>> checks;
    bool replaceExisting = false;  // the answer to "replace the existing file?"
};
void SetConsoleFileDialogAnswers(ConsoleFileDialogAnswers answers);

// Why the last save file dialog ended without a file although nobody
// cancelled it: the command line's answers did not get through it.
enum class FileDialogRefusal {
    None,            // it returned a file, or the user cancelled
    NoName,          // no file name answered and no terminal to ask on
    TypeNotOffered,  // the type answered is not in the list (detail: the extension)
    NameRejected,    // the name was refused (detail: the dialog's reason)
    ReplaceRefused,  // the file exists and replacing it was not answered (detail: the path)
};
struct FileDialogEnd {
    FileDialogRefusal refusal = FileDialogRefusal::None;
    std::string detail;
};
FileDialogEnd LastFileDialogEnd();
