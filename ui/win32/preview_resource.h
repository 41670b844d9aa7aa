// Identifiers of the preview panel that the file dialogs host: a child dialog template in
// the program's resources, and its two controls.
#pragma once

#define TINTMILL_PREVIEW_TEMPLATE 200
#define TINTMILL_PREVIEW_SWATCHES 1200
#define TINTMILL_PREVIEW_CAPTION 1201
