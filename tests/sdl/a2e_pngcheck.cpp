// a2e_pngcheck FILE WIDTH HEIGHT: exit 0 when FILE decodes as a PNG of that
// size and shows text: some dots lit, most not, not one flat colour.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: a2e_pngcheck FILE WIDTH HEIGHT\n");
    return 2;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, argv[1])) {
    std::fprintf(stderr, "%s: not a PNG: %s\n", argv[1], img.message);
    return 1;
  }
  const unsigned w = static_cast<unsigned>(std::atoi(argv[2]));
  const unsigned h = static_cast<unsigned>(std::atoi(argv[3]));
  if (img.width != w || img.height != h) {
    std::fprintf(stderr, "%s: %u x %u, expected %u x %u\n", argv[1], img.width, img.height, w, h);
    png_image_free(&img);
    return 1;
  }
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: cannot decode: %s\n", argv[1], img.message);
    return 1;
  }
  // Against the most common colour (the background): how much differs.
  const unsigned char *bg = px.data();
  size_t differ = 0;
  for (size_t i = 0; i < px.size(); i += 3)
    if (std::memcmp(&px[i], bg, 3) != 0) differ++;
  const double share = static_cast<double>(differ) / (static_cast<double>(w) * h);
  std::printf("%s: %u x %u, %.2f%% of the dots differ from the corner's colour\n", argv[1], w, h,
              100.0 * share);
  // A text screen lights a few percent of its dots; blank lights none.
  return share > 0.002 && share < 0.6 ? 0 : 1;
}
