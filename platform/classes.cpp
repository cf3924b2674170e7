/*
 * Applies named settings and event handlers to objects, and keeps the ownership tree and the class
 * registry those objects are built from. SetProperty and SetEvent first walk a dotted name to the
 * sub-object that owns its last part, then find that part's entry and act through the entry's
 * function pointers. Creation goes from a class name through the registry to a factory, and a
 * component joins its owner's list while it is being constructed. The registry and the exception
 * handler are process-wide state, used here without locking.
 */
#include "platform/classes.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

namespace platform {

namespace {

// Null while none is installed; DispatchEvent then prints to standard error.
TExceptionHandler g_exception_handler = nullptr;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Being noreturn lets the As... readers end with this call instead of a return.
[[noreturn]] void WrongKind(std::string_view property, const char* kind) {
    throw EReadError("Invalid value for property " + Quoted(property) + ": " + kind + " expected");
}

// The transparent comparator lets a string_view be looked up without building a string. Pages are
// a vector because the listing keeps registration order, which a map would lose.
struct Registry {
    std::map<std::string, TComponentClass, std::less<>> classes;
    std::vector<std::pair<std::string, std::string>> pages;  // page, class name
};

// Built on first use, so a registration made during another file's static initialisation still
// finds a constructed registry.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

constexpr TPropertyInfo kComponentProperties[] = {
    Property<&TComponent::SetName>("Name"),
};

// The entry of name in the object's table, or an EReadError naming what
// is missing (kind: "Property" or "Event"; path: the whole dotted name).
const TPropertyInfo& EntryOf(const TObject& object, std::string_view name, std::string_view path,
                             const char* kind) {
    if (const TPropertyInfo* entry = object.Properties().Find(name)) return *entry;
    throw EReadError(std::string(kind) + " " + Quoted(path) + " does not exist in " +
                     std::string(object.ClassName()));
}

// The object that owns the last part of a dotted name, and that part.
std::pair<TObject*, std::string_view> Owning(TObject& object, std::string_view path,
                                             const char* kind) {
    // For "Font.Height" the loop looks up "Font" in the object, moves owner to the sub-object it
    // returns and leaves "Height" in rest. A name without a dot skips the loop and stays with the
    // object itself.
    TObject* owner = &object;
    std::string_view rest = path;
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        const TPropertyInfo& entry = EntryOf(*owner, rest.substr(0, dot), path, kind);
        if (entry.Object == nullptr) {
            throw EReadError("Property " + Quoted(rest.substr(0, dot)) + " has no properties");
        }
        owner = entry.Object(*owner);
        rest = rest.substr(dot + 1);
    }
    // The returned part is a view into path, so it is valid only as long as the caller's text.
    return {owner, rest};
}

}  // namespace

const TPropertyTable TObject::kNoProperties{};
// constinit guarantees the table is ready before any dynamic initialisation runs.
constinit const TPropertyTable TComponent::kProperties{nullptr, kComponentProperties};

const TPropertyTable& TObject::Properties() const {
    return kNoProperties;
}

// The most derived table is searched first, so an entry there hides a base entry of the same name.
const TPropertyInfo* TPropertyTable::Find(std::string_view name) const {
    for (const TPropertyTable* table = this; table != nullptr; table = table->Base) {
        for (const TPropertyInfo& entry : table->Entries) {
            if (entry.Name == name) return &entry;
        }
    }
    return nullptr;
}

void SetProperty(TObject& object, std::string_view name, const TPropertyValue& value) {
    const auto [owner, last] = Owning(object, name, "Property");
    const TPropertyInfo& entry = EntryOf(*owner, last, name, "Property");
    // An event entry or a sub-object entry has no Set; the message names what such an entry takes
    // instead.
    if (entry.Set == nullptr) {
        WrongKind(name, entry.Event != nullptr ? "method name" : "sub-property");
    }
    entry.Set(*owner, value, name);
}

void SetEvent(TObject& object, std::string_view name, TNotifyEvent handler) {
    const auto [owner, last] = Owning(object, name, "Event");
    const TPropertyInfo& entry = EntryOf(*owner, last, name, "Event");
    if (entry.Event == nullptr) {
        throw EReadError("Property " + Quoted(name) + " of " + std::string(owner->ClassName()) +
                         " is not an event");
    }
    *entry.Event(*owner) = std::move(handler);
}

void DispatchEvent(const TNotifyEvent& handler, TObject* sender) noexcept {
    // Calling an empty std::function would throw and be reported as a handler error.
    if (!handler) return;
    try {
        handler(sender);
    } catch (...) {
        // Called while the exception is still being handled, so the handler can obtain its text
        // from CurrentExceptionMessage.
        if (g_exception_handler != nullptr) {
            g_exception_handler(sender);
        } else {
            std::fprintf(stderr, "%s\n", CurrentExceptionMessage().c_str());
        }
    }
}

void SetExceptionHandler(TExceptionHandler handler) {
    g_exception_handler = handler;
}

std::string CurrentExceptionMessage() {
    // A bare throw with no exception in flight would terminate the program.
    if (!std::current_exception()) return "Unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

// The stored alternative must match exactly: a flag is not accepted as a number, nor a number as a
// flag.
int TPropertyValue::AsInt(std::string_view property) const {
    if (const int* v = std::get_if<int>(&value_)) return *v;
    WrongKind(property, "number");
}

bool TPropertyValue::AsBool(std::string_view property) const {
    if (const bool* v = std::get_if<bool>(&value_)) return *v;
    WrongKind(property, "true or false");
}

const std::string& TPropertyValue::AsString(std::string_view property) const {
    if (const std::string* v = std::get_if<std::string>(&value_)) return *v;
    WrongKind(property, "text");
}

const std::string& TPropertyValue::AsIdent(std::string_view property) const {
    if (const TIdent* v = std::get_if<TIdent>(&value_)) return v->Name;
    WrongKind(property, "identifier");
}

const std::string& TPropertyValue::AsHandler(std::string_view property) const {
    if (const THandlerName* v = std::get_if<THandlerName>(&value_)) return v->Name;
    WrongKind(property, "method name");
}

TComponent::TComponent(TComponent* Owner) {
    if (Owner != nullptr) Owner->InsertComponent(this);
}

// Owned components go first, while this one is still on its owner's list. Derived parts are
// already destroyed here, so the notices sent for them reach only TComponent's own Notification,
// not an override.
TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Unnamed components hold an empty name, so an empty search would otherwise return the first
    // of them.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_) {
        if (c->name_ == name) return c;
    }
    return nullptr;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Detaching before the delete clears owner_, so the component's destructor does not come
        // back to this list, and Notification sees the component still whole.
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::InsertComponent(TComponent* component) {
    // If the list cannot grow, owner_ stays null and the component is not left pointing at an
    // owner that does not list it.
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    // A component not on the list keeps its owner_ and causes no notice.
    if (it == components_.end()) return;
    components_.erase(it);
    component->owner_ = nullptr;
    // Sent last, so an override sees the list and owner_ already updated. When the call comes from
    // the component's own destructor, its derived parts are gone and only its address is of use.
    Notification(component);
}

void RegisterClass(const TComponentClass& cls) {
    if (cls.Name.empty() || cls.Create == nullptr) {
        throw EInvalidOperation("A component class needs a name and a factory");
    }
    TheRegistry().classes.insert_or_assign(cls.Name, cls);
}

// The reference points into the registry; registering the same name again changes what it shows.
const TComponentClass& FindClass(std::string_view name) {
    const auto& classes = TheRegistry().classes;
    auto it = classes.find(name);
    if (it == classes.end()) throw EClassNotFound("Class " + std::string(name) + " not found");
    return it->second;
}

TComponent* CreateComponent(std::string_view className, TComponent* Owner) {
    return FindClass(className).Create(Owner);
}

// Classes are handled one by one, so if one is rejected with an exception, those before it stay
// registered and listed.
void RegisterComponents(const std::string& page, const std::vector<TComponentClass>& classes) {
    Registry& registry = TheRegistry();
    for (const TComponentClass& cls : classes) {
        RegisterClass(cls);
        const std::pair<std::string, std::string> entry{page, cls.Name};
        // A repeated registration keeps its first place on the page; the same class may still
        // appear on several pages.
        if (std::find(registry.pages.begin(), registry.pages.end(), entry) ==
            registry.pages.end()) {
            registry.pages.push_back(entry);
        }
    }
}

std::vector<std::string> RegisteredComponents(std::string_view page) {
    std::vector<std::string> names;
    for (const auto& [p, name] : TheRegistry().pages) {
        if (p == page) names.push_back(name);
    }
    return names;
}

}  // namespace platform
