#pragma once
// Draws a clean front view of a phone from its look, anti-aliased, on white.
#include <QImage>

#include "phone_look.h"

namespace silvar::photo {

QImage DrawPhone(const PhoneLook& look, int width = 120, int height = 160);

}  // namespace silvar::photo
