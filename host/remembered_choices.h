// What the save dialog remembers from one save to the next (the file type
// chosen, the date and time stamps' boxes), put back as it was when a save
// that answered the dialog for its own sake is over: -P chooses its type and
// adds no stamps, and a batch's pages must not change what the user's next
// dialog shows. A batch puts them back once, at its end: its pages write the
// same answers page after page (no page's dialog reads them: -P answers the
// type of a web page and both stamps, and a local file's dialog offers its
// own types first), which leaves the settings file alone after the first.
#pragma once

#include <optional>
#include <string>

class RememberedChoices {
public:
    RememberedChoices();
    ~RememberedChoices();
    RememberedChoices(const RememberedChoices&) = delete;
    RememberedChoices& operator=(const RememberedChoices&) = delete;

private:
    // A setting's type and bytes, as read; nullopt when there is none.
    struct Value {
        unsigned long type;
        std::string bytes;
        bool operator==(const Value&) const = default;
    };
    static std::optional<Value> Read(const char* name);
    static void Restore(const char* name, const std::optional<Value>& value);

    std::optional<Value> type_, date_, time_;
};
