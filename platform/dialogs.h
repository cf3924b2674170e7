// TOpenDialog: lets the user choose one existing file.
//
// Filter lists "Description|patterns" pairs separated by "|", patterns by
// ";": "Palette files (*.pal)|*.PAL". The patterns match names in either
// case: the dialog is Qt's own, whose name filters ignore case (a desktop's
// native dialog might not).
//
// Tests stand in for the user with a script (Script): Execute then calls the
// script with the prepared dialog instead of showing anything; the script may
// set FileName and returns whether the user accepted. A component that makes
// a dialog of its own offers a script to hand over to it, the same way.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

#include "platform/classes.h"

namespace platform {

class TOpenDialog : public TComponent {
  public:
    static constexpr std::string_view kClassName = "TOpenDialog";
    std::string_view ClassName() const override { return kClassName; }

    explicit TOpenDialog(TComponent* Owner);

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    // Proposed before Execute, the chosen file's path after it.
    const std::string& FileName() const { return file_name_; }
    void SetFileName(const std::string& file_name) { file_name_ = file_name; }

    // Shows the dialog and waits for the user: true when a file was chosen
    // (FileName is then its path), false when the dialog was cancelled
    // (FileName is left as it was).
    bool Execute();

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

    // The Qt name filters for a Filter text: "Description (patterns)".
    static QStringList NameFiltersFromFilter(const std::string& filter);

    using TScript = std::function<bool(TOpenDialog& dialog)>;
    // Stands in for the dialog in Execute while set.
    TScript Script;

  private:
    std::string title_;
    std::string filter_;
    std::string file_name_;
};

}  // namespace platform
