// velmorin-cli picture: the field picture of the exact model's run at one
// field, as an indexed PNG.
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/design_options.h"
#include "exact/run.h"

namespace velmorin::cli {

class PictureCommand : public Command {
  public:
    void Add(CommandLine& line) override;
    // Writes the PNG whole or not at all; status 2 for a design the picture
    // cannot show or a palette that cannot be read, 1 when the file cannot
    // be written.
    int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const override;

  private:
    int position_ = kMaxPosition;
    DesignOptions design_;
    std::string palette_path_;
    std::string output_path_;
};

// Whether the picture can show the design's grid, or why not, naming the
// option given and its text as given: it is drawn for 16 x 32 grids with
// angles from 0 to 1 (so a bias from 0 to 1).
// A value from a design file rather than the command line is named with its
// key and shown as read.
Checked<void> CheckPicture(const CommandLine& line, const SensorDesign& design);

}  // namespace velmorin::cli
