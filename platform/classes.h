// Components, ownership, events, the class registry and stored layouts.
//
// A TComponent may own other components: the owner destroys what it owns,
// newest first, when it is destroyed itself, and a component destroyed on its
// own is taken off its owner's list. Components are built by class name from
// the registry: every registered class has a factory that calls its
// constructor taking the owner (the constructor a stored layout uses).
// Registration under a page name (RegisterComponents) is kept in a list that
// can be read back.
//
// A stored layout describes a form: its own settings and, in creation order,
// each component with its name, class name and settings. A setting is a
// property name and a value: a number, a flag, a text, an identifier (an
// enumeration or colour name such as "sbVertical" or "clBtnFace") or, for an
// event property such as "OnClick", the name of a published method of the
// form. Dotted names reach sub-objects: "Font.Height".
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class TObject {
  public:
    virtual ~TObject() = default;
    virtual std::string_view ClassName() const { return "TObject"; }
};

// The layer's own errors. Message is what the exception display shows.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EClassNotFound : public Exception {
    using Exception::Exception;
};
class EReadError : public Exception {
    using Exception::Exception;
};
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

// An event handler: called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// How the layer calls an event handler when Qt reports an event: calls the
// handler if it is set; an exception that escapes the handler is caught here
// and shown by the application object's exception display, and the program
// goes on. (Called directly, as by TButton::Click, a handler's exceptions
// reach the caller.)
void DispatchEvent(const TNotifyEvent& handler, TObject* sender) noexcept;

// Identifier value of a setting: an enumeration member, a set member list
// ("fsBold" or "fsBold,fsItalic") or a colour name.
struct TIdent {
    std::string Name;
};
// Event value of a setting: the name of a published method of the form.
struct THandlerName {
    std::string Name;
};

class TPropertyValue {
  public:
    TPropertyValue(int v) : value_(v) {}
    TPropertyValue(bool v) : value_(v) {}
    TPropertyValue(const char* v) : value_(std::string(v)) {}
    TPropertyValue(std::string v) : value_(std::move(v)) {}
    TPropertyValue(TIdent v) : value_(std::move(v)) {}
    TPropertyValue(THandlerName v) : value_(std::move(v)) {}

    bool IsEvent() const { return std::holds_alternative<THandlerName>(value_); }
    // Each throws EReadError naming the property when the value has another kind.
    int AsInt(std::string_view property) const;
    bool AsBool(std::string_view property) const;
    const std::string& AsString(std::string_view property) const;
    const std::string& AsIdent(std::string_view property) const;
    const std::string& AsHandler(std::string_view property) const;

  private:
    std::variant<int, bool, std::string, TIdent, THandlerName> value_;
};

inline TIdent Ident(std::string name) {
    return TIdent{std::move(name)};
}
inline THandlerName Handler(std::string name) {
    return THandlerName{std::move(name)};
}

struct TSetting {
    std::string Property;
    TPropertyValue Value;
};

struct TComponentLayout {
    std::string Name;
    std::string ClassName;
    std::vector<TSetting> Settings;
};

struct TFormLayout {
    std::vector<TSetting> Settings;            // the form's own
    std::vector<TComponentLayout> Components;  // in creation order
};

class TComponent : public TObject {
  public:
    static constexpr std::string_view kClassName = "TComponent";
    std::string_view ClassName() const override { return kClassName; }

    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    // The owned component of that name, or null.
    TComponent* FindComponent(std::string_view name) const;

    // Destroys every owned component, newest first.
    void DestroyComponents();

    // One setting of a stored layout. Derived classes handle their own
    // properties and pass the rest on; an unknown property is an EReadError.
    virtual void SetProperty(std::string_view name, const TPropertyValue& value);
    // Attaches a handler to an event property; an unknown event is an EReadError.
    virtual void SetEvent(std::string_view name, TNotifyEvent handler);
    // Called once after a stored layout has been read completely.
    virtual void Loaded() {}

  protected:
    // Told when a component this one owns goes away.
    virtual void Notification(TComponent* /*component*/) {}

  private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
};

// A component class as the registry knows it: its name and the factory that
// calls its owner constructor.
struct TComponentClass {
    std::string Name;
    TComponent* (*Create)(TComponent* Owner) = nullptr;
};

template <class T>
TComponentClass ClassOf() {
    return {std::string(T::kClassName),
            [](TComponent* owner) -> TComponent* { return new T(owner); }};
}

// Makes the class creatable by name (registering a name again replaces it).
void RegisterClass(const TComponentClass& cls);
template <class T>
void RegisterClass() {
    RegisterClass(ClassOf<T>());
}
// The registered class of that name; EClassNotFound if there is none.
const TComponentClass& FindClass(std::string_view name);
// Builds a component of the named class through its owner constructor.
TComponent* CreateComponent(std::string_view className, TComponent* Owner);

// Registers the classes by name and lists them on the page.
void RegisterComponents(const std::string& page, const std::vector<TComponentClass>& classes);
// The names of the classes registered on the page, in registration order.
std::vector<std::string> RegisteredComponents(std::string_view page);

}  // namespace platform
