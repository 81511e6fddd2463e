#pragma once
// How a model looks in its drawing: form, colours, antenna, screen and size,
// taken from the model's parameters and the LOOK line of the catalog source.
//
// LOOK holds blank-separated name=value hints:
//   body=#rrggbb     colour of the body (required)
//   front=#rrggbb    colour of the face around screen and keys (default: body)
//   keys=#rrggbb     colour of the keypad (default: from the face)
//   keypad=grid|round|split   layout of the number keys (default grid)
//   style=pda        a smartphone with a large touch screen and few keys
//   label=Text       maker's name on the face, "_" for a blank (default: FIRM in capitals)
#include <string>

#include "catalog_source.h"

namespace silvar::photo {

enum class Form { Candybar, Clamshell, Slider, Swivel, Pda };
enum class Keypad { Grid, Round, Split };

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct PhoneLook {
    Form form = Form::Candybar;
    Keypad keypad = Keypad::Grid;
    Rgb body, front, keys;
    bool antenna = false;       // an external antenna stub
    bool colourScreen = false;  // colour display (else a monochrome LCD)
    bool camera = false;
    int screenWidth = 96, screenHeight = 64;  // display resolution, for its proportions
    double heightMm = 100, widthMm = 45;      // closed size
    std::string label;                        // UTF-8
};

// Throws catalog_source::SourceError with the source line of the faulty value.
PhoneLook LookOf(const catalog_source::SourceModel& m, const std::string& sourcePath);

}  // namespace silvar::photo
