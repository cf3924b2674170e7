// The Inspector's Bridge tab: the Wheatstone bridge of four copies of the
// element of the design the Inspector shows (bridge/bridge.h), as
// velmorin-cli bridge gives it, with its supply, mismatch and temperature
// to set (the other bridge parameters at the command line's defaults).
//
// Readouts, to six significant digits with their units, the exact value as
// a tooltip: the output at the Inspector's field (linear between the
// sweep's points), the offset, the sensitivity at zero field, the linear
// range, the bridge's resistance and power, its Johnson and 1/f noise, the
// corner frequency, the output noise and the detectivity at 1 Hz and 1 kHz,
// and a micromagnetic element's hysteresis.
// The bridge is computed on a thread of its own whenever the design shown
// or a value set changes, a newer computation superseding an older one;
// the readouts say "computing…" meanwhile. A value the command line would
// refuse gets a red frame and its reason in the command line's words, and
// is not used; numbers take the locale's decimal separator and a period.
// The window's design (the exact model) has no bridge: the tab says so.
#pragma once

#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "design/sensor_design.h"
#include "inspector/task_thread.h"

class QLabel;
class QLineEdit;

namespace velmorin {

class BridgePage : public QWidget {
  public:
    BridgePage();
    ~BridgePage() override;

    // The design the Inspector shows; none for the window's.
    void ShowDesign(const std::optional<SensorDesign>& design);
    // The Inspector's field, where the output is read.
    void SetField(double field);

    enum Readout {
        kOutput,
        kOffset,
        kSensitivity,
        kLinearRange,
        kBridgeResistance,
        kPower,
        kJohnson,
        kHooge,
        kCorner,
        kNoiseAt1Hz,
        kNoiseAt1kHz,
        kDetectivityAt1Hz,
        kDetectivityAt1kHz,
        kHysteresis,  // of a micromagnetic element's two branches
        kReadouts
    };
    QLabel* ReadoutLabel(Readout readout) const { return readouts_[readout]; }
    // The entry of kSupply, kMismatch or kTemperature.
    QLineEdit* Entry(BridgeKey key) const;
    // What the tab says above the readouts: of the window's design, a
    // refused value, a failure.
    QLabel* Note() const { return note_; }
    bool Computing() const { return computing_; }
    // The bridge shown, once it is there.
    const std::optional<BridgeResult>& Result() const { return result_; }
    const BridgeInputs& Inputs() const { return inputs_; }

  private:
    // Checks every entry, marking the refused; the inputs, or none.
    std::optional<BridgeInputs> ReadEntries();
    void EntriesEdited();
    void Start();
    void Arrived(BridgeResult result);
    void Failed(const std::string& why);
    void ShowReadouts();
    void SetReadout(Readout readout, std::optional<double> value, const QString& unit);

    std::optional<SensorDesign> design_;
    BridgeInputs inputs_;
    std::optional<BridgeResult> result_;
    double field_ = 0;
    bool computing_ = false;
    std::string problem_;

    std::map<BridgeKey, QLineEdit*> entries_;
    std::array<QLabel*, kReadouts> readouts_{};
    QLabel* note_ = nullptr;

    TaskThread thread_;  // last: stopped and waited for first
};

}  // namespace velmorin
