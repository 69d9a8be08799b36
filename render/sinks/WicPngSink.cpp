// PNG on Windows through the Windows Imaging Component, the platform's own
// codec: nothing to cross-build or ship beside the program. It takes the
// frame's indices as an 8-bit indexed picture with the plasma's palette, so
// nothing is converted. Each frame is a whole file, encoded by the workers
// side by side, each with an imaging factory of its own thread's.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "Colours.h"
#include "FrameSink.h"

namespace {

// A COM interface pointer, released when it goes.
template <class Interface>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com()
    {
        if (p_) p_->Release();
    }
    Interface** operator&() { return &p_; }
    Interface* operator->() const { return p_; }
    Interface* get() const { return p_; }

private:
    Interface* p_ = nullptr;
};

[[noreturn]] void Fails(const char* what, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    throw std::runtime_error(std::string("cannot write ") + what + ": the imaging component says " + code);
}

// COM on each thread that uses WIC, in the multithreaded apartment, for as
// long as the thread runs.
void JoinCom()
{
    struct Apartment {
        HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ~Apartment()
        {
            if (SUCCEEDED(joined)) CoUninitialize();
        }
    };
    thread_local Apartment apartment;
}

struct Imaging {
    Com<IWICImagingFactory> factory;
    Com<IWICPalette> palette;
};

void MakeImaging(Imaging& imaging, const WICColor* colours, const char* what)
{
    JoinCom();
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&imaging.factory));
    if (SUCCEEDED(result)) result = imaging.factory->CreatePalette(&imaging.palette);
    if (SUCCEEDED(result))
        result = imaging.palette->InitializeCustom(const_cast<WICColor*>(colours), Plasma::PaletteSize);
    if (FAILED(result)) Fails(what, result);
}

// One indexed frame: its size, its palette, its pixels.
HRESULT WriteFrame(IWICBitmapFrameEncode* frame, IWICPalette* palette, int width, int height,
                   const std::uint8_t* indices)
{
    HRESULT result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
    if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed))
        result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(result)) result = frame->SetPalette(palette);
    if (SUCCEEDED(result))
        result = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width),
                                    static_cast<UINT>(width) * static_cast<UINT>(height), const_cast<BYTE*>(indices));
    return result;
}

// The bytes an in-memory stream holds.
HRESULT CopyOut(IStream* stream, Bytes& bytes)
{
    STATSTG stat{};
    HRESULT result = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(result)) return result;
    bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    result = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (SUCCEEDED(result) && !bytes.empty())
        result = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return SUCCEEDED(result) && read != bytes.size() ? E_FAIL : result;
}

class PngEncoder final : public FrameEncoder {
public:
    PngEncoder(int width, int height, const WICColor* colours) : width_(width), height_(height), colours_(colours) {}

    void Encode(std::int64_t, const std::uint8_t* indices, Bytes& encoded) override
    {
        if (!imaging_) {
            imaging_ = std::make_unique<Imaging>();
            MakeImaging(*imaging_, colours_, "a PNG");
        }
        Com<IStream> stream;
        Com<IWICBitmapEncoder> encoder;
        Com<IWICBitmapFrameEncode> frame;
        HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (SUCCEEDED(result)) result = imaging_->factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
        if (SUCCEEDED(result)) result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
        if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, nullptr);
        if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
        if (SUCCEEDED(result)) result = WriteFrame(frame.get(), imaging_->palette.get(), width_, height_, indices);
        if (SUCCEEDED(result)) result = frame->Commit();
        if (SUCCEEDED(result)) result = encoder->Commit();
        if (SUCCEEDED(result)) result = CopyOut(stream.get(), encoded);
        if (result == E_OUTOFMEMORY) throw std::bad_alloc();
        if (FAILED(result)) Fails("a PNG", result);
    }

private:
    int width_, height_;
    const WICColor* colours_;
    std::unique_ptr<Imaging> imaging_; // made on the worker's own thread
};

class WicPngSink final : public FilePerFrameSink {
public:
    WicPngSink(const RenderRequest& request, const Plasma& plasma)
        : FilePerFrameSink(request), width_(request.output_width), height_(request.output_height)
    {
        // WIC's colours are 0xAARRGGBB words.
        IndicesToArgb(plasma.Colours(), EveryIndex.data(), Plasma::PaletteSize, colours_);
    }
    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        return std::make_unique<PngEncoder>(width_, height_, colours_);
    }

private:
    int width_, height_;
    WICColor colours_[Plasma::PaletteSize];
};

} // namespace

std::unique_ptr<FrameSink> MakeWicPngSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<WicPngSink>(request, plasma);
}
