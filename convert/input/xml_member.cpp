/*
 * Feeds an archive member's XML to the system parser and rewraps its errors as a ConversionError
 * naming the file and member; other exceptions pass through unchanged.
 */
#include "input/xml_member.h"

#include "tintmill/types.h"

#include <string>

namespace tintmill {

void readXmlMember(std::string_view document, std::string_view fileName, std::string_view member,
                   os::XmlHandler& handler) {
    try {
        os::readXml(document, handler);
    } catch (const os::XmlError& error) {
        throw ConversionError(std::string(fileName) + ": its " + std::string(member) + ", " +
                              error.what());
    }
}

} // namespace tintmill
