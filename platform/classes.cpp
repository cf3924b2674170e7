#include "platform/classes.h"

#include <algorithm>
#include <map>

namespace platform {

namespace detail {
// Defined with the standard controls: the classes every stored layout can use.
std::vector<TComponentClass> StandardClasses();
}  // namespace detail

namespace {

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

[[noreturn]] void WrongKind(std::string_view property, const char* kind) {
    throw EReadError("Invalid value for property " + Quoted(property) + ": " + kind + " expected");
}

struct Registry {
    std::map<std::string, TComponentClass, std::less<>> classes;
    std::vector<std::pair<std::string, std::string>> pages;  // page, class name
};

Registry& TheRegistry() {
    static Registry registry = [] {
        Registry r;
        for (TComponentClass& cls : detail::StandardClasses())
            r.classes.emplace(cls.Name, cls);
        return r;
    }();
    return registry;
}

}  // namespace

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

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_) {
        if (c->name_ == name) return c;
    }
    return nullptr;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::SetProperty(std::string_view name, const TPropertyValue& value) {
    if (name == "Name") {
        SetName(value.AsString(name));
        return;
    }
    throw EReadError("Property " + Quoted(name) + " does not exist in " + std::string(ClassName()));
}

void TComponent::SetEvent(std::string_view name, TNotifyEvent /*handler*/) {
    throw EReadError("Event " + Quoted(name) + " does not exist in " + std::string(ClassName()));
}

void TComponent::InsertComponent(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    components_.erase(it);
    component->owner_ = nullptr;
    Notification(component);
}

void RegisterClass(const TComponentClass& cls) {
    if (cls.Name.empty() || cls.Create == nullptr) {
        throw EInvalidOperation("A component class needs a name and a factory");
    }
    TheRegistry().classes.insert_or_assign(cls.Name, cls);
}

const TComponentClass& FindClass(std::string_view name) {
    const auto& classes = TheRegistry().classes;
    auto it = classes.find(name);
    if (it == classes.end()) throw EClassNotFound("Class " + std::string(name) + " not found");
    return it->second;
}

TComponent* CreateComponent(std::string_view className, TComponent* Owner) {
    return FindClass(className).Create(Owner);
}

void RegisterComponents(const std::string& page, const std::vector<TComponentClass>& classes) {
    Registry& registry = TheRegistry();
    for (const TComponentClass& cls : classes) {
        RegisterClass(cls);
        const std::pair<std::string, std::string> entry{page, cls.Name};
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
