// What a check returns: the value it read from a text, or why it refused the
// text, in words that follow the text in a sentence ("'1.5' is outside 0 to
// 1"); Checked<void>, for a check or an action without a value (a design
// that cannot run, a file that cannot be written), only whether it failed
// and why. The value is read once, where it is checked; a result cannot be
// dropped unread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace velmorin {

// Why a text is refused: "is outside 0 to 1", "is not a whole number".
struct Refusal {
    std::string reason;
};

template <class T>
class [[nodiscard]] Checked {
  public:
    Checked(T value) : state_(std::move(value)) {}
    Checked(Refusal refusal) : state_(std::move(refusal)) {}

    bool ok() const { return state_.index() == 0; }
    // The value read; only when ok().
    const T& Value() const { return std::get<T>(state_); }
    T& Value() { return std::get<T>(state_); }
    // The reason; "" when ok().
    const std::string& Reason() const {
        static const std::string none;
        return ok() ? none : std::get<Refusal>(state_).reason;
    }
    // Stores the value in `target`, or leaves `target` as it was and says why.
    Checked<void> Into(T& target) const;

  private:
    std::variant<T, Refusal> state_;
};

// A check without a value: ok, or the reason it failed.
template <>
class [[nodiscard]] Checked<void> {
  public:
    Checked() = default;
    Checked(Refusal refusal) : ok_(false), reason_(std::move(refusal.reason)) {}

    bool ok() const { return ok_; }
    // The reason; "" when ok().
    const std::string& Reason() const { return reason_; }

  private:
    bool ok_ = true;
    std::string reason_;
};

template <class T>
Checked<void> Checked<T>::Into(T& target) const {
    if (!ok()) return Refusal{Reason()};
    target = Value();
    return {};
}

}  // namespace velmorin
