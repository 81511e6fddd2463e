#include "catalog/gif_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

namespace silvar::photo {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

struct ColourCount {
    uint32_t rgb;
    uint32_t count;
};

int Channel(uint32_t rgb, int c) { return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF); }

// A box of the median cut: a range of the colour list.
struct Box {
    size_t begin, end;
    int longest = 0;  // channel with the widest range
    int range = 0;
    uint64_t weight = 0;
};

Box MakeBox(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
    Box b{begin, end};
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], Channel(colours[i].rgb, c));
            hi[c] = std::max(hi[c], Channel(colours[i].rgb, c));
        }
        b.weight += colours[i].count;
    }
    for (int c = 0; c < 3; ++c)
        if (hi[c] - lo[c] > b.range) {
            b.range = hi[c] - lo[c];
            b.longest = c;
        }
    return b;
}

uint32_t Average(const std::vector<ColourCount>& colours, const Box& b) {
    std::array<uint64_t, 3> sum{};
    for (size_t i = b.begin; i < b.end; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += static_cast<uint64_t>(Channel(colours[i].rgb, c)) * colours[i].count;
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c)
        rgb = (rgb << 8) | static_cast<uint32_t>((sum[c] + b.weight / 2) / b.weight);
    return rgb;
}

// Median cut of the colours into at most `slots` boxes; the palette entries are
// the weighted means of the boxes.
std::vector<uint32_t> MedianCut(std::vector<ColourCount> colours, size_t slots) {
    if (colours.size() <= slots) {
        std::vector<uint32_t> exact;
        for (const auto& c : colours) exact.push_back(c.rgb);
        return exact;
    }
    std::vector<Box> boxes{MakeBox(colours, 0, colours.size())};
    while (boxes.size() < slots) {
        // Split the box where a mean would be worst: wide and heavily used.
        auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return static_cast<double>(a.range) * static_cast<double>(a.weight) <
                   static_cast<double>(b.range) * static_cast<double>(b.weight);
        });
        if (worst->range == 0) break;
        Box b = *worst;
        std::sort(colours.begin() + static_cast<long>(b.begin),
                  colours.begin() + static_cast<long>(b.end),
                  [c = b.longest](const ColourCount& x, const ColourCount& y) {
                      return Channel(x.rgb, c) < Channel(y.rgb, c);
                  });
        uint64_t half = b.weight / 2, acc = 0;
        size_t cut = b.begin;
        while (cut < b.end - 1 && acc + colours[cut].count <= half) acc += colours[cut++].count;
        if (cut == b.begin) cut = b.begin + 1;
        *worst = MakeBox(colours, b.begin, cut);
        boxes.push_back(MakeBox(colours, cut, b.end));
    }
    std::vector<uint32_t> palette;
    for (const auto& b : boxes) palette.push_back(Average(colours, b));
    return palette;
}

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
        int x = Channel(a, c) - Channel(b, c);
        d += x * x;
    }
    return d;
}

// LZW codes packed into bytes, least significant bit first.
class BitWriter {
  public:
    void Put(int code, int bits) {
        acc_ |= static_cast<uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<char>(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    std::string Finish() {
        if (count_ > 0) bytes_.push_back(static_cast<char>(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
        return std::move(bytes_);
    }

  private:
    std::string bytes_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

std::string Lzw(const std::vector<uint8_t>& pixels, int minCodeSize) {
    const int clear = 1 << minCodeSize, eoi = clear + 1;
    constexpr int kMaxCode = 4095;
    // dict[prefix * 256 + byte] = code of the string prefix+byte, 0 = none.
    std::vector<uint16_t> dict(static_cast<size_t>(kMaxCode + 1) * 256, 0);
    BitWriter out;
    int codeSize = minCodeSize + 1;
    int lastCode = eoi;  // the highest code in the dictionary
    out.Put(clear, codeSize);
    if (pixels.empty()) {
        out.Put(eoi, codeSize);
        return out.Finish();
    }
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t c = pixels[i];
        uint16_t& slot = dict[static_cast<size_t>(prefix) * 256 + c];
        if (slot) {
            prefix = slot;
            continue;
        }
        out.Put(prefix, codeSize);
        slot = static_cast<uint16_t>(++lastCode);
        if (lastCode >= (1 << codeSize) && codeSize < 12) ++codeSize;
        if (lastCode == kMaxCode) {
            out.Put(clear, codeSize);
            std::fill(dict.begin(), dict.end(), 0);
            codeSize = minCodeSize + 1;
            lastCode = eoi;
        }
        prefix = c;
    }
    out.Put(prefix, codeSize);
    // The reader adds an entry after this last code too and may widen its
    // codes before it reads the end code; follow it.
    if (lastCode + 1 >= (1 << codeSize) && codeSize < 12) ++codeSize;
    out.Put(eoi, codeSize);
    return out.Finish();
}

void PutShort(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

IndexedImage Quantize(int width, int height, const uint32_t* argb, size_t stride) {
    std::unordered_map<uint32_t, uint32_t> counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ++counts[argb[static_cast<size_t>(y) * stride + x] & 0xFFFFFF];
    std::vector<ColourCount> colours;
    bool hasWhite = false;
    for (auto [rgb, n] : counts) {
        if (rgb == kWhite)
            hasWhite = true;
        else
            colours.push_back({rgb, n});
    }
    std::sort(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.rgb < b.rgb; });
    IndexedImage img;
    img.width = width;
    img.height = height;
    if (hasWhite) img.palette.push_back(kWhite);
    auto rest = MedianCut(colours, 256 - img.palette.size());
    img.palette.insert(img.palette.end(), rest.begin(), rest.end());
    if (img.palette.empty()) img.palette.push_back(kWhite);

    std::unordered_map<uint32_t, uint8_t> nearest;
    img.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = argb[static_cast<size_t>(y) * stride + x] & 0xFFFFFF;
            auto it = nearest.find(rgb);
            if (it == nearest.end()) {
                size_t best = 0;
                for (size_t i = 1; i < img.palette.size(); ++i)
                    if (Distance(rgb, img.palette[i]) < Distance(rgb, img.palette[best])) best = i;
                it = nearest.emplace(rgb, static_cast<uint8_t>(best)).first;
            }
            img.pixels[static_cast<size_t>(y) * width + x] = it->second;
        }
    return img;
}

std::string EncodeGif(const IndexedImage& image) {
    if (image.palette.empty() || image.palette.size() > 256)
        throw std::invalid_argument("GIF palette must hold 1 to 256 colours");
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height)
        throw std::invalid_argument("GIF pixels do not match the image size");
    int bits = 1;
    while ((1u << bits) < image.palette.size()) ++bits;
    for (uint8_t p : image.pixels)
        if (p >= image.palette.size()) throw std::invalid_argument("GIF pixel outside the palette");

    std::string gif = "GIF89a";
    PutShort(gif, image.width);
    PutShort(gif, image.height);
    gif.push_back(static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table
    gif.push_back(0);                                                         // background index
    gif.push_back(0);                                                         // aspect
    for (int i = 0; i < (1 << bits); ++i) {
        uint32_t rgb = i < static_cast<int>(image.palette.size()) ? image.palette[i] : 0;
        gif.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        gif.push_back(static_cast<char>((rgb >> 8) & 0xFF));
        gif.push_back(static_cast<char>(rgb & 0xFF));
    }
    gif.push_back(',');  // image descriptor
    PutShort(gif, 0);
    PutShort(gif, 0);
    PutShort(gif, image.width);
    PutShort(gif, image.height);
    gif.push_back(0);  // no local table, not interlaced
    const int minCodeSize = std::max(2, bits);
    gif.push_back(static_cast<char>(minCodeSize));
    const std::string data = Lzw(image.pixels, minCodeSize);
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        gif.push_back(static_cast<char>(n));
        gif.append(data, at, n);
    }
    gif.push_back(0);    // end of the image data
    gif.push_back(';');  // trailer
    return gif;
}

}  // namespace silvar::photo
