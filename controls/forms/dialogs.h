// The form programs' dialogs behind one interface: the GTK back end shows real dialogs, the
// headless one answers from a script.
#pragma once

#include <optional>
#include <string>

namespace tvl::controls::forms {

class Form;

enum class MessageBoxIcon { None, Information, Exclamation, Error, Question };
enum class MessageBoxButtons { Ok, OkCancel, YesNo };
// What the user chose (the VCL's ID values).
enum class DialogResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual DialogResult messageBox(Form* owner, const std::string& text,
                                    const std::string& caption, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) = 0;
    // A folder's path, or nothing when the user cancelled.
    virtual std::optional<std::string> selectFolder(Form* owner, const std::string& title) = 0;
};

}  // namespace tvl::controls::forms
