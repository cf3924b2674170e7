// The Inspector's design panel: a design of either model entered field by
// field, checked as the command line checks it, and the buttons that apply
// it, stop its curve, return to the window's design, and save and open it as
// a design file.
//
// The model is chosen first: the exact model (the window's run with its
// constants as parameters), the physical model or the micromagnetic model.
// Then one field per parameter of that model (design/sensor_design.h
// DesignParameterForms()), labelled with its unit, its valid form and
// meaning as a tooltip, its default shown greyed while the field is empty;
// the resistance method; for the physical and the micromagnetic model the
// element, its film and barber poles (the current angle, and shorting
// stripes on or off with their four parameters); for the physical model its
// own parameters and the metrics' window; for the micromagnetic model its
// material, fields, hard bias and path; the points of the curve for all.
// The fields scroll; the buttons below them stay in sight.
//
// The form stays put. Values are checked as they are typed, with the
// command line's check (DesignValueFromText): a refused value gets a red
// frame and its reason, in the command line's words ("'0.x' is not a
// length above 0, in µm (or with um, µm or nm)"), as the field's tooltip;
// one line above Apply sums up what is refused, or, once every value is
// taken, why they cannot go together (a cell above half the stripe height),
// checked as you type too. That line has room of its own, so nothing moves
// when it speaks, and it is empty as soon as its cause is gone; Apply is
// disabled while it speaks. Numbers are taken with the locale's decimal
// separator and with a period; the separator becomes a period before the
// core reads the text, so nothing typed is dropped, and what was typed
// (Typed) goes with the design, units and all.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "design/sensor_design.h"
#include "inspector/compared_curves.h"
#include "support/checked.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QLocale;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmorin {

// A typed number as the core reads it: trimmed, the locale's decimal
// separator made a period (a period stays one).
std::string CoreTextFromTyped(const QString& typed, const QLocale& locale);

// A core text as the panel shows it: its period made the locale's decimal
// separator.
QString TypedFromCoreText(const std::string& text, const QLocale& locale);

class DesignPanel : public QWidget {
  public:
    explicit DesignPanel(QWidget* parent = nullptr);

    // The design of the values entered, or why not ("Correct the marked
    // values first.", or why they cannot go together).
    Checked<SensorDesign> Read();
    // The texts typed in the fields the design of Read() takes, in the
    // core's form.
    TypedTexts Typed() const;
    // Fills the fields with a design's values, as `typed` gives them where
    // it has them; a value at its model's default leaves its field empty,
    // showing the default.
    void SetDesign(const SensorDesign& design, const TypedTexts& typed = {});

    // While a curve is being computed: Stop and the progress bar, with the
    // time left once the computation has run a second.
    void SetRunning(bool running);
    void SetProgress(int done, int total);

    // What the buttons do; Apply hands over the design Read() gives.
    std::function<void(const SensorDesign&)> on_apply;
    std::function<void()> on_stop;
    std::function<void()> on_window_design;
    std::function<void()> on_save_design;
    std::function<void()> on_open_design;

    // The controls, for tests that drive them.
    QComboBox* ModelChoice() const { return model_; }
    QCheckBox* StripesChoice() const { return stripes_; }
    // The field of a parameter (not the resistance method), and the reason
    // it is refused ("" when it is not).
    QLineEdit* Field(DesignKey key) const;
    QString FieldReason(DesignKey key) const;
    bool Marked(DesignKey key) const;
    // The line above Apply.
    QLabel* Problem() const { return problem_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* WindowDesignButton() const { return window_design_; }
    QProgressBar* Progress() const { return progress_; }
    QScrollArea* Fields() const { return fields_; }

  private:
    struct Row {
        QLineEdit* edit = nullptr;
        QString tooltip;  // the parameter's form and meaning
        std::string reason;
    };

    QWidget* BuildForm();
    QWidget* BuildButtons();
    void Connect();
    QWidget* FieldsOf(Scope scope);
    // The micromagnetic model's own fields, in groups.
    QWidget* MicromagneticFields();
    // Shows the fields of the model at `index` of the model choice.
    void ShowModelFields(int index);
    void AddRow(QFormLayout& form, DesignKey key);
    // Checks one field; "" or the reason, shown at the field.
    std::string Check(DesignKey key);
    void Mark(DesignKey key, const std::string& reason);
    // Every check again: the fields of the model chosen, then the design as
    // a whole; the line above Apply and Apply itself follow. The reader of
    // the fields' values, when they are all taken.
    std::optional<DesignReader> Revalidate();
    std::optional<DesignReader> ReadFields(std::string& refused);
    bool InScope(DesignKey key) const;
    Model ChosenModel() const;
    void SetProblem(const QString& problem);
    void Applied();

    QComboBox* model_ = nullptr;
    QScrollArea* fields_ = nullptr;
    QWidget* exact_page_ = nullptr;
    QWidget* physical_page_ = nullptr;       // the element's fields and the physical model's
    QWidget* micromagnetic_page_ = nullptr;  // the micromagnetic model's own
    QFormLayout* element_form_ = nullptr;    // the physical page's form
    QFormLayout* window_form_ = nullptr;     // the physical model's metrics' window
    QComboBox* resistance_ = nullptr;
    QCheckBox* stripes_ = nullptr;
    QWidget* stripe_fields_ = nullptr;
    std::map<DesignKey, Row> rows_;
    QLabel* problem_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* window_design_ = nullptr;
    QPushButton* save_design_ = nullptr;
    QPushButton* open_design_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QElapsedTimer running_;
};

}  // namespace velmorin
