// The controls gallery: one form with every control of the toolkit in every state, for eyes,
// screenshots and the display test. The first button ("live") is left to the pointer.
#pragma once

#include "controls/forms/form.h"
#include "controls/pv_button.h"

namespace tvl::tools {

inline constexpr int kGalleryWidth = 680;
inline constexpr int kGalleryHeight = 470;

// Fills `form` and returns the live button.
controls::TPvButton& BuildGallery(controls::forms::Form& form);

}  // namespace tvl::tools
