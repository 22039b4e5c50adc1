// PNG and JPEG pixels through the Windows Imaging Component, each through the
// decoder for exactly its own format (never WIC's guess from the content), so
// WIC's other decoders never see outside bytes. Sniffing, header limits and BMP
// are kit/shared/picture_decode.cpp's.
#include "windows_lean.h"  // first: the other Windows headers need it
#include <initguid.h>  // the WIC GUIDs are defined here, not taken from a library
#include <wincodec.h>

#include <utility>

#include "../platform.h"
#include "system_message.h"

namespace {

bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

std::string Hresult(const std::string& what, HRESULT result) {
    return what + ": " + HresultMessage(result);
}

// Releases a COM interface when it goes out of scope.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
    T* operator->() const { return p; }
};

// COM for this thread while a decode runs; left alone when the thread already
// has it in another mode.
struct ComScope {
    bool mine = false;
    HRESULT result = S_OK;
    ComScope() {
        result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        mine = SUCCEEDED(result);
        if (result == RPC_E_CHANGED_MODE) result = S_OK;
    }
    ~ComScope() {
        if (mine) CoUninitialize();
    }
};

}  // namespace

bool PlatformDecodeCodec(ImageKind kind, const uint8_t* data, size_t size,
                         const ImageLimits& limits, Image* out, std::string* why) {
    const std::string name = ImageKindName(kind);
    if (size > 0xFFFFFFFFu) return Fail(why, "file too large for WIC");
    ComScope com;
    if (FAILED(com.result)) return Fail(why, Hresult("cannot start COM", com.result));
    ComRef<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p));
    if (FAILED(hr)) return Fail(why, Hresult("WIC is not available", hr));
    ComRef<IWICStream> stream;
    hr = factory->CreateStream(&stream.p);
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    if (FAILED(hr)) return Fail(why, Hresult("cannot wrap the bytes for WIC", hr));
    ComRef<IWICBitmapDecoder> decoder;
    const GUID& container = kind == ImageKind::Png ? GUID_ContainerFormatPng
                                                   : GUID_ContainerFormatJpeg;
    hr = factory->CreateDecoder(container, nullptr, &decoder.p);
    if (FAILED(hr)) return Fail(why, Hresult("WIC cannot read " + name, hr));
    hr = decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand);
    ComRef<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame.p);
    if (FAILED(hr)) return Fail(why, Hresult(name + " cannot be decoded", hr));
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return Fail(why, Hresult(name + " cannot be decoded", hr));
    // The decoder may disagree with the header we peeked at; check what it found.
    if (!CheckImageLimits(kind, width, height, limits, why)) return false;
    ComRef<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(&converter.p);
    // Straight (not premultiplied) alpha, which is then dropped: pictures are opaque.
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom);
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.xrgb.assign(static_cast<size_t>(width) * height, 0);
    if (SUCCEEDED(hr))
        hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.xrgb.size() * 4),
                                   reinterpret_cast<BYTE*>(image.xrgb.data()));
    if (FAILED(hr)) return Fail(why, Hresult(name + " cannot be converted", hr));
    for (uint32_t& pixel : image.xrgb) pixel &= 0x00FFFFFFu;  // BGRA in memory is 0xAARRGGBB
    *out = std::move(image);
    return true;
}
