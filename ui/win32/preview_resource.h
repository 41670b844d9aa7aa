// Identifiers of the preview panel that the file dialogs host: a child dialog template in
// the program's resources, and its controls.
#pragma once

#define TINTMILL_PREVIEW_TEMPLATE 200
#define TINTMILL_PREVIEW_SWATCHES 1200
#define TINTMILL_PREVIEW_CAPTION 1201
#define TINTMILL_PREVIEW_WARNING_ICON 1202
#define TINTMILL_PREVIEW_WARNING 1203
