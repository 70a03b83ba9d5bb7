#pragma once

namespace kumi {

class Context;

// "保存（組写真Bmp形式）": asks for a folder and a name, captures the sheet and writes it as a
// BMP file.
void saveSheetAsBmp(Context& ctx);

// "保存（組写真JPG形式）": as the BMP save, then converts the BMP file into a JPEG file of the
// chosen quality and deletes the BMP file; when the converter fails the BMP file stays.
void saveSheetAsJpeg(Context& ctx);

}  // namespace kumi
