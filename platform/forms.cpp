#include "platform/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <cstdio>
#include <exception>

#include "platform/dialogs.h"
#include "platform/grids.h"

namespace platform {

TApplication* Application = nullptr;

namespace detail {

std::vector<TComponentClass> StandardClasses() {
    return {ClassOf<TLabel>(), ClassOf<TEdit>(),       ClassOf<TButton>(),    ClassOf<TScrollBar>(),
            ClassOf<TImage>(), ClassOf<TStringGrid>(), ClassOf<TOpenDialog>()};
}

}  // namespace detail

namespace {

std::string MessageOfCurrentException() {
    if (!std::current_exception()) return "Unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace

void DispatchEvent(const TNotifyEvent& handler, TObject* sender) noexcept {
    if (!handler) return;
    try {
        handler(sender);
    } catch (...) {
        if (Application != nullptr) {
            Application->HandleException(sender);
        } else {
            std::fprintf(stderr, "%s\n", MessageOfCurrentException().c_str());
        }
    }
}

// The window of a form: closing it tells the form; the first showing places
// it as the form's Position asks.
class FormWindow final : public QWidget {
  public:
    TForm* form = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && form != nullptr) form->Closed();
    }
    void showEvent(QShowEvent* event) override {
        if (form != nullptr && !form->centred_ && form->position_ != poDesigned) {
            form->centred_ = true;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = form->position_ == poDesktopCenter ? screen->availableGeometry()
                                                                      : screen->geometry();
                const QSize frame = frameGeometry().size();
                move(area.x() + (area.width() - frame.width()) / 2,
                     area.y() + (area.height() - frame.height()) / 2);
            }
        }
        QWidget::showEvent(event);
    }
};

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* Owner) : TWinControl(Owner, new FormWindow, false) {
    static_cast<FormWindow*>(Widget())->form = this;
    Widget()->setFocusPolicy(Qt::NoFocus);  // the focus goes to its controls
    SetVisible(false);
    SetBounds(0, 0, 320, 240);
    SetColor(clBtnFace);
}

TForm::TForm(TComponent* Owner, const TFormLayout& Layout) : TForm(Owner) {
    layout_ = &Layout;
}

TForm::~TForm() {
    static_cast<FormWindow*>(Widget())->form = nullptr;
    // The derived form's fields are gone already: nothing may write them now.
    published_ = TPublisher();
    // The controls go before the window that shows them.
    DestroyComponents();
}

void TForm::AfterConstruction() {
    if (constructed_) return;
    constructed_ = true;
    Publish(published_);
    if (layout_ != nullptr) ReadLayout();
    DispatchEvent(OnCreate, this);
}

void TForm::ReadLayout() {
    const auto context = [](const std::string& where, const std::string& property,
                            const std::exception& e) {
        return EReadError("Error reading " + where + "." + property + ": " + e.what());
    };
    const std::string form_name = Name().empty() ? std::string(ClassName()) : Name();
    for (const TSetting& s : layout_->Settings) {
        if (s.Value.IsEvent()) continue;
        try {
            SetProperty(s.Property, s.Value);
        } catch (const Exception& e) {
            throw context(form_name, s.Property, e);
        }
    }
    for (const TComponentLayout& c : layout_->Components) {
        if (c.Name.empty())
            throw EReadError("A component of class " + c.ClassName + " has no name");
        if (FindComponent(c.Name) != nullptr) {
            throw EReadError("A component named " + c.Name + " already exists");
        }
        TComponent* component = CreateComponent(c.ClassName, this);
        component->SetName(c.Name);
        if (auto* control = dynamic_cast<TControl*>(component)) control->SetParent(this);
        for (const TSetting& s : c.Settings) {
            if (s.Value.IsEvent()) continue;
            try {
                component->SetProperty(s.Property, s.Value);
            } catch (const Exception& e) {
                throw context(c.Name, s.Property, e);
            }
        }
    }
    for (const TPublisher::FieldEntry& field : published_.fields_) {
        TComponent* component = FindComponent(field.name);
        if (component != nullptr && !field.bind(component)) {
            throw EReadError("Component " + field.name + " is a " +
                             std::string(component->ClassName()) + ", its field needs a " +
                             field.class_name);
        }
    }
    const auto handler = [this](const std::string& name) -> const TNotifyEvent& {
        for (const TPublisher::MethodEntry& m : published_.methods_) {
            if (m.name == name) return m.handler;
        }
        throw EReadError("Method " + name + " not found");
    };
    for (const TSetting& s : layout_->Settings) {
        if (!s.Value.IsEvent()) continue;
        try {
            SetEvent(s.Property, handler(s.Value.AsHandler(s.Property)));
        } catch (const Exception& e) {
            throw context(form_name, s.Property, e);
        }
    }
    for (const TComponentLayout& c : layout_->Components) {
        TComponent* component = FindComponent(c.Name);
        for (const TSetting& s : c.Settings) {
            if (!s.Value.IsEvent()) continue;
            try {
                component->SetEvent(s.Property, handler(s.Value.AsHandler(s.Property)));
            } catch (const Exception& e) {
                throw context(c.Name, s.Property, e);
            }
        }
    }
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded();
    Loaded();
    UpdateTabOrder();
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    Widget()->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetBounds(int left, int top, int width, int height) {
    Widget()->move(left, top);
    Widget()->resize(std::max(width, 0), std::max(height, 0));
}

void TForm::Show() {
    SetVisible(true);
    Widget()->activateWindow();
}

void TForm::Close() {
    Widget()->close();
}

void TForm::Closed() {
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

void TForm::Notification(TComponent* component) {
    // A published field must not outlive its component.
    for (TPublisher::FieldEntry& field : published_.fields_) {
        if (FindComponent(field.name) == nullptr && field.name == component->Name()) {
            field.bind(nullptr);
        }
    }
}

void TForm::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Caption") {
        SetCaption(value.AsString(name));
    } else if (name == "Position") {
        const std::string& position = value.AsIdent(name);
        if (position == "poDesigned") {
            SetPosition(poDesigned);
        } else if (position == "poDesktopCenter") {
            SetPosition(poDesktopCenter);
        } else if (position == "poScreenCenter") {
            SetPosition(poScreenCenter);
        } else {
            throw EReadError("Unknown position " + position);
        }
    } else if (name == "PixelsPerInch") {
        pixels_per_inch_ = value.AsInt(name);
    } else if (name == "TextHeight") {
        text_height_ = value.AsInt(name);
    } else if (name == "ClientWidth") {
        SetWidth(value.AsInt(name));
    } else if (name == "ClientHeight") {
        SetHeight(value.AsInt(name));
    } else {
        TWinControl::SetProperty(name, value);
    }
}

void TForm::SetEvent(std::string_view name, TNotifyEvent handler) {
    if (name == "OnCreate") {
        OnCreate = std::move(handler);
    } else {
        TWinControl::SetEvent(name, std::move(handler));
    }
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    if (QApplication::instance() == nullptr) qt_ = std::make_unique<QApplication>(argc, argv);
    title_ = QCoreApplication::applicationName().toStdString();
    Application = this;
}

TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) Application = nullptr;
    qt_.reset();
}

void TApplication::Initialize() {
    // Looks up the fallback face once, before the first form needs it.
    (void)QFontFromRecord(LOGFONT{});
}

void TApplication::Run() {
    if (main_form_ == nullptr || terminated_) return;
    main_form_->Show();
    if (terminated_) return;
    QApplication::exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error) {
    const std::string message = error.what();
    if (ExceptionDisplay) {
        ExceptionDisplay(message);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(title_),
                              QString::fromStdString(message));
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

void TApplication::HandleException(TObject* /*Sender*/) noexcept {
    try {
        const std::string message = MessageOfCurrentException();
        ShowException(Exception(message));
    } catch (...) {
        // The display itself failed: the program still goes on.
        std::fprintf(stderr, "%s\n", MessageOfCurrentException().c_str());
    }
}

void TApplication::Notification(TComponent* component) {
    if (component == main_form_) main_form_ = nullptr;
}

}  // namespace platform
