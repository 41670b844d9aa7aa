// Build-time tool: writes the program's XPM icons as the PNG files desktops look for.
// Usage: icon_png <size> <output.png>
#include <QImage>
#include <QString>

#include "ui/icons/tintmill-16.xpm"
#include "ui/icons/tintmill-32.xpm"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString size = argv[1];
    const QImage image(size == "16" ? tintmill_16_xpm : tintmill_32_xpm);
    return !image.isNull() && image.save(argv[2], "PNG") ? 0 : 1;
}
