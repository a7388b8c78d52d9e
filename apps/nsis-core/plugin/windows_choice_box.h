#pragma once

#include <string>

namespace harrow::plugin {

// A warning message box whose two buttons say what they do ("Install anyway", "Cancel") instead
// of OK and Cancel. Cancel is the default button, so a stray Enter changes nothing.
struct ChoiceBox {
    std::wstring title;
    std::wstring text;
    std::wstring accept;
    std::wstring cancel;
};

// True when the user chose the accepting button; Cancel, Escape or the close button say no.
bool ask_choice(const ChoiceBox& box);

}  // namespace harrow::plugin
