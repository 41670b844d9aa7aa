// An XML document that a zip archive holds (Krita's colorset.xml, SwatchBooker's
// swatchbook.xml), read through the system's parser (os/xml_parser.h). Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "os/xml_parser.h"

#include <string_view>

namespace tintmill {

// Reads the whole `document`, the archive member `member` of the file `fileName`, into
// `handler`. Throws ConversionError "<fileName>: its colorset.xml, line 3: ..." for what the
// parser refuses, and whatever `handler` throws, unchanged.
void readXmlMember(std::string_view document, std::string_view fileName, std::string_view member,
                   os::XmlHandler& handler);

} // namespace tintmill
