/*
 * Builds the whole file in memory as one byte vector. A palette form first maps each pixel to the
 * index of its nearest colour; the indices, or the pixels themselves at 16 bits and more, are then
 * packed into plain rows or an RLE stream. Pixel data is made before the header, because the
 * header records its size. Header, masks and palette collect in one buffer, whose length gives the
 * offset of the pixels.
 */
#include "bmp_encoder.h"

#include <cstddef>
#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes* out, uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

int Channel(uint32_t xrgb, int shift) { return static_cast<int>((xrgb >> shift) & 0xFFu); }

// An 8-bit channel narrowed to a mask's run of bits, rounded to nearest.
uint32_t Narrow(int value, uint32_t mask) {
    // With no bit set, the loop below would not stop before shifting past the width of the type.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    // The mask's bits must be adjacent, since top is both the largest value and the scale. For
    // mask 0x07E0 the shift is 5 and top is 63, so value 128 gives (8064 + 127) / 255 = 32, placed
    // as 0x0400.
    const uint32_t top = mask >> shift;
    const auto v = static_cast<uint32_t>(value);
    return ((v * top + 127u) / 255u) << shift;
}

// Rows in file order (bottom-up unless top-down), each padded to 4 bytes.
Bytes PackedRows(const Image& image, const BmpForm& form, const std::vector<uint8_t>& indices) {
    // Rounds up to whole 32-bit words: 37 pixels at 1 bit take (37 + 31) / 32 * 4 = 8 bytes.
    const size_t rowBytes = (static_cast<size_t>(image.width) * form.bitCount + 31) / 32 * 4;
    // Bits that no mask claims. The 16 and 32-bit forms need masks even when uncompressed: with
    // zero masks every bit would be junk.
    uint32_t junkBits = ~(form.masks[0] | form.masks[1] | form.masks[2]);
    if (form.bitCount == 16) junkBits &= 0xFFFFu;
    Bytes rows;
    for (int r = 0; r < image.height; ++r) {
        const int y = form.topDown ? r : image.height - 1 - r;
        Bytes row;
        uint32_t bitBuffer = 0;
        int bitsHeld = 0;
        for (int x = 0; x < image.width; ++x) {
            const size_t i = static_cast<size_t>(y) * image.width + x;
            const uint32_t p = image.xrgb[i];
            if (form.bitCount <= 8) {
                // The leftmost pixel ends up in the highest bits. Depths of 1, 2, 4 and 8 divide a
                // byte evenly, so the count below lands exactly on 8.
                bitBuffer = (bitBuffer << form.bitCount) | indices[i];
                bitsHeld += form.bitCount;
                if (bitsHeld == 8) {
                    row.push_back(static_cast<uint8_t>(bitBuffer));
                    bitBuffer = 0;
                    bitsHeld = 0;
                }
            } else if (form.bitCount == 24) {
                row.insert(row.end(), {static_cast<uint8_t>(Channel(p, 0)),
                                       static_cast<uint8_t>(Channel(p, 8)),
                                       static_cast<uint8_t>(Channel(p, 16))});
            } else {
                // Unused bits vary from pixel to pixel: the decoder must ignore them.
                const uint32_t junk = (static_cast<uint32_t>(x * 97 + y * 31) * 0x9E3779B1u) & junkBits;
                const uint32_t value = Narrow(Channel(p, 16), form.masks[0]) |
                                       Narrow(Channel(p, 8), form.masks[1]) |
                                       Narrow(Channel(p, 0), form.masks[2]) | junk;
                if (form.bitCount == 16) Put16(&row, value); else Put32(&row, value);
            }
        }
        // A part-filled last byte is moved up to keep its pixels in the high bits: 37 pixels at 1
        // bit leave 5, shifted by 3.
        if (bitsHeld > 0) row.push_back(static_cast<uint8_t>(bitBuffer << (8 - bitsHeld)));
        row.resize(rowBytes, 0);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// One row of an RLE stream. Black (entry 0) runs of four or more become deltas,
// a black rest of the row an end-of-line; repeats of three or more become runs
// (RLE4: of a repeated pair of nibbles), and what is left absolute runs, padded
// to 16 bits (odd lengths included), or one- and two-pixel runs where an
// absolute run would be too short to say.
void RleRow(const uint8_t* row, int width, bool four, Bytes* out) {
    auto zerosFrom = [&](int x) {
        int n = 0;
        while (x + n < width && row[x + n] == 0) ++n;
        return n;
    };
    // A repeat: pixels that one encoded-mode pair can say, from x.
    auto repeatFrom = [&](int x) {
        // Pixel n is compared with the first one, or in RLE4 with the first and second by turns,
        // so 5 9 5 9 5 counts as five. The count must fit one byte, hence 255.
        int n = 1;
        while (x + n < width && n < 255 &&
               row[x + n] == row[x + (four ? n % 2 : 0)]) ++n;
        return n;
    };
    int x = 0;
    while (x < width) {
        const int zeros = zerosFrom(x);
        if (x + zeros == width) break;  // the end-of-line below says it
        if (zeros >= 4) {
            // The distance is one byte, so a gap of 300 goes out as 255 and the next pass deals
            // with the other 45.
            const int step = zeros > 255 ? 255 : zeros;
            out->insert(out->end(), {0, 2, static_cast<uint8_t>(step), 0});
            x += step;
            continue;
        }
        // In RLE4 two neighbours pass as a pair whatever their values, so only a third pixel shows
        // a real repeat.
        const int repeat = repeatFrom(x);
        if (repeat >= 3) {
            const uint8_t value = four ? static_cast<uint8_t>(row[x] << 4 | (x + 1 < width ? row[x + 1] : 0))
                                       : row[x];
            out->insert(out->end(), {static_cast<uint8_t>(repeat), value});
            x += repeat;
            continue;
        }
        // Absolute: up to the next repeat or black gap worth its own code.
        int n = 0;
        while (x + n < width && n < 255 && (n == 0 || (repeatFrom(x + n) < 3 && zerosFrom(x + n) < 4)))
            ++n;
        // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and delta, so an
        // absolute run cannot state a length below 3.
        if (n < 3) {
            for (int i = 0; i < n; ++i) {
                out->insert(out->end(), {1, static_cast<uint8_t>(four ? row[x + i] << 4 : row[x + i])});
            }
        } else {
            out->insert(out->end(), {0, static_cast<uint8_t>(n)});
            Bytes data;
            for (int i = 0; i < n; ++i) {
                if (!four) {
                    data.push_back(row[x + i]);
                } else if (i % 2 == 0) {
                    data.push_back(static_cast<uint8_t>(row[x + i] << 4));
                } else {
                    data.back() = static_cast<uint8_t>(data.back() | row[x + i]);
                }
            }
            if (data.size() % 2 != 0) data.push_back(0);
            out->insert(out->end(), data.begin(), data.end());
        }
        x += n;
    }
}

Bytes RleRows(const Image& image, bool four, const std::vector<uint8_t>& indices) {
    const auto width = static_cast<size_t>(image.width);
    auto rowAt = [&](int r) { return &indices[static_cast<size_t>(image.height - 1 - r) * width]; };
    auto allBlack = [&](int r) {
        for (size_t x = 0; x < width; ++x) if (rowAt(r)[x] != 0) return false;
        return true;
    };
    Bytes out;
    int r = 0;
    while (r < image.height) {
        int last = image.height - 1;
        while (last >= r && allBlack(last)) --last;
        if (last < r) break;  // end of bitmap below says the rest
        // A row with colour is known to follow, so the delta lands on a row still to be written.
        // Its step is one byte: 300 black rows take two deltas.
        if (allBlack(r)) {
            // A delta straight down, at the start of the row.
            int rows = 1;
            while (r + rows < image.height && rows < 255 && allBlack(r + rows)) ++rows;
            out.insert(out.end(), {0, 2, 0, static_cast<uint8_t>(rows)});
            r += rows;
            continue;
        }
        RleRow(rowAt(r), image.width, four, &out);
        // Moves to the start of the next row, past any black that RleRow left off. The downward
        // delta above relies on starting at column 0.
        out.insert(out.end(), {0, 0});
        ++r;
    }
    out.insert(out.end(), {0, 1});
    return out;
}

}  // namespace

// Indices are stored as bytes, so the palette may hold at most 256 colours.
std::vector<uint8_t> PaletteIndices(const Image& image, const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> indices;
    indices.reserve(image.xrgb.size());
    for (uint32_t p : image.xrgb) {
        size_t best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < palette.size(); ++i) {
            long distance = 0;
            for (int shift : {0, 8, 16}) {
                const long d = Channel(p, shift) - Channel(palette[i], shift);
                distance += d * d;
            }
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        indices.push_back(static_cast<uint8_t>(best));
    }
    return indices;
}

// Uses the same index search as EncodeBmp, so the expected picture and the encoded file choose the
// same colours. The palette must not be empty, because each index is looked up in it.
Image Quantised(const Image& image, const std::vector<uint32_t>& palette) {
    Image out = image;
    const std::vector<uint8_t> indices = PaletteIndices(image, palette);
    for (size_t i = 0; i < indices.size(); ++i) out.xrgb[i] = palette[indices[i]];
    return out;
}

std::vector<uint8_t> EncodeBmp(const Image& image, const BmpForm& form,
                               const std::vector<uint32_t>& palette) {
    const bool paletted = form.bitCount <= 8;
    // The upper bound keeps each index within its bit count; a larger one would spill into the
    // neighbouring pixels when packed.
    if (paletted && (palette.empty() || palette.size() > (size_t{1} << form.bitCount)))
        throw std::invalid_argument("a palette form needs 1 to 2^bits colours");
    const std::vector<uint8_t> indices = paletted ? PaletteIndices(image, palette) : std::vector<uint8_t>{};
    const Bytes pixels = form.compression == 1   ? RleRows(image, false, indices)
                         : form.compression == 2 ? RleRows(image, true, indices)
                                                 : PackedRows(image, form, indices);
    // A negative height marks rows stored top-down: 19 becomes -19, written as 0xFFFFFFED.
    const int32_t height = form.topDown ? -image.height : image.height;

    Bytes info;
    Put32(&info, form.headerSize);
    if (form.headerSize == 12) {
        Put16(&info, static_cast<uint32_t>(image.width));
        Put16(&info, static_cast<uint32_t>(height));
        Put16(&info, 1);
        Put16(&info, static_cast<uint32_t>(form.bitCount));
    } else {
        Put32(&info, static_cast<uint32_t>(image.width));
        Put32(&info, static_cast<uint32_t>(height));
        Put16(&info, 1);
        Put16(&info, static_cast<uint32_t>(form.bitCount));
        Put32(&info, form.compression);
        Put32(&info, static_cast<uint32_t>(pixels.size()));
        Put32(&info, 2835);
        Put32(&info, 2835);
        Put32(&info, paletted ? static_cast<uint32_t>(palette.size()) : 0);
        Put32(&info, 0);
        // Masks: inside a V4 or V5 header, right after a 40-byte one.
        if (form.compression == 3 || form.headerSize > 40) {
            // After a 40-byte header these 12 bytes lie outside the size it declares, yet they
            // count towards the pixel offset because they are part of info.
            for (uint32_t mask : form.masks) Put32(&info, mask);
        }
        if (form.headerSize > 40) {
            Put32(&info, 0);           // alpha mask
            Put32(&info, 0x73524742u);  // "sRGB"
            // Sixty bytes are written by now; zeros fill the header up to the 108 or 124 it
            // declared, so that the palette starts where a reader looks for it.
            info.resize(form.headerSize, 0);
        }
    }
    if (paletted) {
        for (uint32_t colour : palette) {
            // Blue comes first: 0x3070B0 is stored as B0 70 30.
            info.insert(info.end(), {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                     static_cast<uint8_t>(colour >> 16)});
            if (form.headerSize != 12) info.push_back(0);
        }
    }
    Bytes file = {'B', 'M'};
    // The file header takes 14 bytes, two letters and three 32-bit fields, so 24-bit pixels after
    // a 40-byte header start at 54.
    const auto offset = static_cast<uint32_t>(14 + info.size());
    Put32(&file, offset + static_cast<uint32_t>(pixels.size()));
    Put32(&file, 0);
    Put32(&file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}
