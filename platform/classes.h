// Components, ownership, events, the class registry and stored layouts.
//
// A TComponent may own other components: the owner destroys what it owns,
// newest first, when it is destroyed itself, and a component destroyed on its
// own is taken off its owner's list. Components are built by class name from
// the registry: every registered class has a factory that calls its
// constructor taking the owner (the constructor a stored layout uses). The
// registry knows no class of its own: the application object registers the
// standard controls, and a form registers the classes of its fields.
// Registration under a page name (RegisterComponents) is kept in a list that
// can be read back.
//
// A stored layout describes a form: its own settings and, in creation order,
// each component with its name, class name and settings. A setting is a
// property name and a value: a number, a flag, a text, an identifier (an
// enumeration or colour name such as "sbVertical" or "clBtnFace") or, for an
// event property such as "OnClick", the name of a published method of the
// form. Dotted names reach sub-objects: "Font.Height".
//
// Every class publishes its properties in one table of typed entries (see
// TPropertyTable): the compiler checks that each entry's setter takes what
// the entry reads from the layout. SetProperty and SetEvent look a name up in
// the object's table and then in the tables of its base classes.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

struct TPropertyTable;

class TObject {
  public:
    virtual ~TObject() = default;
    virtual std::string_view ClassName() const { return "TObject"; }
    // The published properties of the object's class (none for a plain TObject).
    virtual const TPropertyTable& Properties() const;

  private:
    static const TPropertyTable kNoProperties;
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
// and passed, inside the catch block, to the exception handler (the
// application object installs its exception display there while it lives;
// with none installed the message goes to standard error), and the program
// goes on. (Called directly, as by TButton::Click, a handler's exceptions
// reach the caller.)
void DispatchEvent(const TNotifyEvent& handler, TObject* sender) noexcept;

using TExceptionHandler = void (*)(TObject* Sender) noexcept;
// Installs the handler DispatchEvent passes exceptions to; null removes it.
void SetExceptionHandler(TExceptionHandler handler);

// Inside a catch block: the message of the exception being handled, or
// "Unknown exception" for one that is not a std::exception.
std::string CurrentExceptionMessage();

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

// One published property of a class, with exactly one of:
//   Set     a value property: reads the setting's value and calls the setter;
//   Event   an event property: the object's handler member;
//   Object  a sub-object with properties of its own, reached by a dotted name.
// Build entries with Property, IdentProperty, EventProperty and
// ObjectProperty below.
struct TPropertyInfo {
    std::string_view Name;
    void (*Set)(TObject& object, const TPropertyValue& value, std::string_view name) = nullptr;
    TNotifyEvent* (*Event)(TObject& object) = nullptr;
    TObject* (*Object)(TObject& object) = nullptr;
};

// The properties a class publishes, and the table of its base class, where
// the names it does not list are looked up.
struct TPropertyTable {
    const TPropertyTable* Base = nullptr;
    std::span<const TPropertyInfo> Entries;

    // The entry of that name here or in a base table, or null.
    const TPropertyInfo* Find(std::string_view name) const;
};

// Applies one setting of a stored layout to the object through its property
// table: a value property takes the value, a dotted name goes on to the
// sub-object. EReadError for an unknown name or a value of the wrong kind.
void SetProperty(TObject& object, std::string_view name, const TPropertyValue& value);
// Attaches a handler to an event property; EReadError for an unknown event.
void SetEvent(TObject& object, std::string_view name, TNotifyEvent handler);

namespace detail {

template <class Member>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
    using Class = C;
};
// The class a pointer to member (data or function) belongs to.
template <auto Member>
using MemberClass = typename MemberTraits<decltype(Member)>::Class;

template <class Setter>
struct SetterTraits;
template <class C, class A>
struct SetterTraits<void (C::*)(A)> {
    using Argument = std::remove_cvref_t<A>;
};
// What a setter (a member function with one argument) takes, without const or &.
template <auto Setter>
using SetterArgument = typename SetterTraits<decltype(Setter)>::Argument;

template <class T>
T ValueAs(const TPropertyValue& value, std::string_view name) {
    if constexpr (std::is_same_v<T, int>) {
        return value.AsInt(name);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value.AsBool(name);
    } else {
        static_assert(std::is_same_v<T, std::string>,
                      "a setter of this type takes an identifier: use IdentProperty");
        return value.AsString(name);
    }
}

}  // namespace detail

// A value property set through Setter, a member function taking a number
// (int), a flag (bool) or a text (std::string).
template <auto Setter>
constexpr TPropertyInfo Property(std::string_view name) {
    return {name, [](TObject& object, const TPropertyValue& value, std::string_view property) {
                auto& target = static_cast<detail::MemberClass<Setter>&>(object);
                (target.*Setter)(detail::ValueAs<detail::SetterArgument<Setter>>(value, property));
            }};
}

// A value property whose setting is an identifier, turned into the setter's
// argument by FromIdent (which throws EReadError for a name it does not know).
template <auto Setter, auto FromIdent>
constexpr TPropertyInfo IdentProperty(std::string_view name) {
    static_assert(
        std::is_same_v<decltype(FromIdent(std::string_view())), detail::SetterArgument<Setter>>,
        "FromIdent must give what the setter takes");
    return {name, [](TObject& object, const TPropertyValue& value, std::string_view property) {
                auto& target = static_cast<detail::MemberClass<Setter>&>(object);
                (target.*Setter)(FromIdent(value.AsIdent(property)));
            }};
}

// An event property: Member is the class's TNotifyEvent member.
template <auto Member>
constexpr TPropertyInfo EventProperty(std::string_view name) {
    return {name, nullptr, [](TObject& object) -> TNotifyEvent* {
                return &(static_cast<detail::MemberClass<Member>&>(object).*Member);
            }};
}

// A sub-object with its own properties, returned by Getter.
template <auto Getter>
constexpr TPropertyInfo ObjectProperty(std::string_view name) {
    return {name, nullptr, nullptr, [](TObject& object) -> TObject* {
                return (static_cast<detail::MemberClass<Getter>&>(object).*Getter)();
            }};
}

// An identifier and the value it names.
template <class T>
struct TIdentValue {
    std::string_view Name;
    T Value;
};

// The value that Names gives the identifier; EReadError naming it if none does.
template <const auto& Names>
constexpr auto FromIdentIn(std::string_view ident) {
    for (const auto& entry : Names) {
        if (entry.Name == ident) return entry.Value;
    }
    throw EReadError("Unknown identifier " + std::string(ident));
}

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

    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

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
