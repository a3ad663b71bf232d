/*
 * Draws overlays onto a JPEG by coding again only the MCUs under them. MarkJpegFileBlocks reads
 * the file and hands its bytes to MarkJpegBlocks, which checks the layout, the orientation and the
 * share of the picture touched, then reads the source's coefficients once. For each merged area:
 * CutArea copies its blocks into a small JPEG, DecodeArea decodes that into Pixels, DrawOverlays
 * paints on it, CodeArea codes it again with the source's tables, and PlaceArea writes the new
 * blocks back into the source's coefficient arrays. WriteResult then writes every coefficient with
 * the saved markers. All libjpeg objects live in one TBlockWork and share one error manager, whose
 * fatal callback jumps back to MarkJpegBlocks.
 */
#include "imaging/jpegblocks.h"

// clang-format off
#include <cstdio>   // libjpeg's header needs FILE and size_t declared before it
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "core/fsutil.h"
#include "imaging/jpegturn.h"

namespace imaging {

namespace {

// A JPEG file larger than this is left to the whole-picture way, which streams it.
constexpr qint64 kLargestFile = 256 * 1024 * 1024;

// Coding again more than this share of the picture saves too little over the whole way.
constexpr double kMostTouched = 0.5;

// Returns 1 when there is no EXIF block past its six-byte prefix or no Orientation tag, and 0 when
// Exiv2 throws. MarkJpegBlocks goes on only for 1.
int OrientationOf(const QByteArray& jpeg) {
    const QByteArray block = JpegExifBlock(jpeg);
    if (block.size() <= 6) {
        return 1;
    }
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()) + 6,
                                  static_cast<uint32_t>(block.size() - 6));
        const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // A tag that is present but holds no value also counts as upright.
        return tag != exif.end() && tag->count() > 0 ? static_cast<int>(tag->toLong()) : 1;
    } catch (const std::exception&) {
        return 0;  // unknown: not upright for certain
    }
}

// Widens r outward to MCU boundaries and clips the right and bottom at the picture's edge, so a
// partial MCU at the edge stays inside. Example with 16x16 MCUs on a 100x100 picture: r from
// (10,20) to (40,50) gives left 0, top 16, right min(100,48)=48 and bottom min(100,64)=64, which
// is the rect (0,16)-(47,63).
QRect SnapToGrid(const QRect& r, QSize mcu, QSize picture) {
    const int left = r.left() / mcu.width() * mcu.width();
    const int top = r.top() / mcu.height() * mcu.height();
    const int right = std::min(picture.width(), (r.right() / mcu.width() + 1) * mcu.width());
    const int bottom = std::min(picture.height(), (r.bottom() / mcu.height() + 1) * mcu.height());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// ---------------------------------------------------------------- libjpeg's side
//
// libjpeg reports a fatal error by calling back, and the call must not return: it jumps back
// to where the work began. Everything the work holds lives in one object on the heap, which
// the jump leaves intact and which releases it all when it goes.

struct TJpegError {
    // Must stay the first member: libjpeg passes back a pointer to Manager, and OnFatal and
    // OnMessage cast it to TJpegError.
    jpeg_error_mgr Manager{};
    // Filled by the setjmp in MarkJpegBlocks. OnFatal jumps here from any of the work's libjpeg
    // objects.
    std::jmp_buf Jump{};
    int Warnings = 0;  // over every image of the work: the library resets its own count
};

// Installed as error_exit and never returns. Control goes back to the setjmp in MarkJpegBlocks,
// which returns nullopt, and TBlockWork's destructor releases whatever was made.
void OnFatal(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// A warning (corrupt data the decoder steps over) means the whole way should decide.
void OnMessage(j_common_ptr info, int level) {
    // Negative levels are warnings and are only counted. Trace levels are dropped, and because
    // this replaces emit_message, nothing is printed.
    if (level < 0) {
        reinterpret_cast<TJpegError*>(info->err)->Warnings++;
    }
}

// Holds every libjpeg object of one marking run and the buffers they fill. Each Made flag is set
// right after its create call and cleared after its destroy, so the destructor tears down only
// what is live, whether the run ended normally or by a jump.
struct TBlockWork {
    TJpegError Error;
    // Reads the input's coefficients. Those are changed in place and then written out by Result.
    jpeg_decompress_struct Source{};
    // Cut writes one area's blocks as a small JPEG, and Part decodes it to pixels. Mini codes the
    // drawn pixels, and MiniRead reads the blocks back out of Mini's output.
    jpeg_compress_struct Cut{};
    jpeg_decompress_struct Part{};
    jpeg_compress_struct Mini{};
    jpeg_decompress_struct MiniRead{};
    jpeg_compress_struct Result{};
    bool SourceMade = false, CutMade = false, PartMade = false, MiniMade = false,
         MiniReadMade = false, ResultMade = false;
    // Output buffers that jpeg_mem_dest allocates, released with free. CutBytes and MiniBytes are
    // freed and made again for each area.
    unsigned char* CutBytes = nullptr;
    unsigned long CutSize = 0;
    unsigned char* MiniBytes = nullptr;
    unsigned long MiniSize = 0;
    unsigned char* ResultBytes = nullptr;
    unsigned long ResultSize = 0;
    // The source's coefficient arrays, one per component, held in Source's memory pool. They are
    // valid only while Source lives.
    jvirt_barray_ptr* Coefficients = nullptr;
    std::vector<QRect> Areas;
    // The current area's RGB888 pixels. DecodeArea fills them, the drawing step paints on them and
    // CodeArea reads them.
    QImage Pixels;

    // The handlers are set before any object is created, so every create call that takes this
    // manager already reports through OnFatal.
    TBlockWork() {
        jpeg_std_error(&Error.Manager);
        Error.Manager.error_exit = OnFatal;
        Error.Manager.emit_message = OnMessage;
    }
    // Destroys in the reverse order of creation, then frees the buffers; free does nothing with a
    // null pointer.
    ~TBlockWork() {
        if (ResultMade) {
            jpeg_destroy_compress(&Result);
        }
        if (MiniReadMade) {
            jpeg_destroy_decompress(&MiniRead);
        }
        if (MiniMade) {
            jpeg_destroy_compress(&Mini);
        }
        if (PartMade) {
            jpeg_destroy_decompress(&Part);
        }
        if (CutMade) {
            jpeg_destroy_compress(&Cut);
        }
        if (SourceMade) {
            jpeg_destroy_decompress(&Source);
        }
        std::free(CutBytes);
        std::free(MiniBytes);
        std::free(ResultBytes);
    }
    // Not copyable, because every libjpeg object points at Error.Manager inside this object, and
    // the jump buffer must stay where setjmp filled it.
    TBlockWork(const TBlockWork&) = delete;
    TBlockWork& operator=(const TBlockWork&) = delete;
};

// Attaches the shared error manager before the create call. The bytes must outlive the
// decompressor, since the memory source reads them in place.
void OpenDecompress(jpeg_decompress_struct& info, TJpegError& error, const unsigned char* bytes,
                    unsigned long size) {
    info.err = &error.Manager;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
}

// The area's blocks as a JPEG of their own, cut from the coefficients already read: no second
// pass over the whole file's data.
void CutArea(TBlockWork& work, const QRect& area) {
    jpeg_compress_struct& cut = work.Cut;
    jpeg_decompress_struct& source = work.Source;
    cut.err = &work.Error.Manager;
    jpeg_create_compress(&cut);
    work.CutMade = true;
    // The previous area's buffer is released first. With a null pointer and a zero size,
    // jpeg_mem_dest allocates a fresh buffer.
    std::free(work.CutBytes);
    work.CutBytes = nullptr;
    work.CutSize = 0;
    jpeg_mem_dest(&cut, &work.CutBytes, &work.CutSize);
    // Copies the component layout, sampling and quantization tables from the source, so the copied
    // blocks stay valid as they are. Only the size is then changed to the area's.
    jpeg_copy_critical_parameters(&source, &cut);
    cut.image_width = static_cast<JDIMENSION>(area.width());
    cut.image_height = static_cast<JDIMENSION>(area.height());
    const int n = source.num_components;
    jvirt_barray_ptr* arrays = static_cast<jvirt_barray_ptr*>(cut.mem->alloc_small(
        reinterpret_cast<j_common_ptr>(&cut), JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * n));
    std::vector<std::pair<JDIMENSION, JDIMENSION>> blocks(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& comp = source.comp_info[c];
        // Pixels covered by one block of this component. For 4:2:0 with max h 2, luma (h 2) gives
        // 8 and each chroma component (h 1) gives 16.
        const int perX = 8 * source.max_h_samp_factor / comp.h_samp_factor;
        const int perY = 8 * source.max_v_samp_factor / comp.v_samp_factor;
        // Whole MCUs, as the library lays out the components of a picture of the area's size.
        const auto up = [](int value, int step) { return (value + step - 1) / step * step; };
        // Example: for an area 32 wide, luma gives ceil(32/8)=4, rounded up to a multiple of 2,
        // which is 4 blocks. Chroma gives ceil(32/16)=2, a multiple of 1, which is 2.
        const JDIMENSION wide =
            static_cast<JDIMENSION>(up((area.width() + perX - 1) / perX, comp.h_samp_factor));
        const JDIMENSION high =
            static_cast<JDIMENSION>(up((area.height() + perY - 1) / perY, comp.v_samp_factor));
        blocks[static_cast<size_t>(c)] = {wide, high};
        arrays[c] =
            cut.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&cut), JPOOL_IMAGE, TRUE,
                                         wide, high, static_cast<JDIMENSION>(comp.v_samp_factor));
    }
    // Must come after every request_virt_barray and before any access to the arrays.
    cut.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&cut));
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& comp = source.comp_info[c];
        // Exact because SnapToGrid puts area.x() on an MCU boundary. Example with x=32 in 4:2:0:
        // luma gives 32*2/2/8=4 and chroma gives 32*1/2/8=2.
        const JDIMENSION bx =
            static_cast<JDIMENSION>(area.x() * comp.h_samp_factor / source.max_h_samp_factor / 8);
        const JDIMENSION by =
            static_cast<JDIMENSION>(area.y() * comp.v_samp_factor / source.max_v_samp_factor / 8);
        const auto [wide, high] = blocks[static_cast<size_t>(c)];
        // The source's arrays hold whole MCUs too, so the blocks past a partial edge are there.
        const JDIMENSION sourceWide = (comp.width_in_blocks + comp.h_samp_factor - 1) /
                                      comp.h_samp_factor * comp.h_samp_factor;
        const JDIMENSION sourceHigh = (comp.height_in_blocks + comp.v_samp_factor - 1) /
                                      comp.v_samp_factor * comp.v_samp_factor;
        for (JDIMENSION y = 0; y < high; ++y) {
            JBLOCKARRAY to = cut.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cut),
                                                         arrays[c], y, 1, TRUE);
            // Rows below the source's padded height have no blocks to copy, so they are zeroed.
            if (by + y >= sourceHigh) {
                std::memset(to[0], 0, sizeof(JBLOCK) * wide);
                continue;
            }
            JBLOCKARRAY from = source.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&source), work.Coefficients[c], by + y, 1, FALSE);
            // Columns past the source's padded width are left out of the copy and zeroed.
            const JDIMENSION copy = std::min(wide, sourceWide - bx);
            std::memcpy(to[0], from[0] + bx, sizeof(JBLOCK) * copy);
            if (copy < wide) {
                std::memset(to[0] + copy, 0, sizeof(JBLOCK) * (wide - copy));
            }
        }
    }
    // Writes the blocks as they are, with no DCT or quantization, so the cut decodes exactly as
    // that part of the source would.
    jpeg_write_coefficients(&cut, arrays);
    jpeg_finish_compress(&cut);
    // The compressor is destroyed at once, but CutBytes stays until DecodeArea reads it.
    jpeg_destroy_compress(&cut);
    work.CutMade = false;
}

// The area's pixels as a decoder gives them, from its own blocks, into work.Pixels.
void DecodeArea(TBlockWork& work, const QRect& area) {
    CutArea(work, area);
    jpeg_decompress_struct& part = work.Part;
    // Reads the small JPEG that CutArea has just written.
    OpenDecompress(part, work.Error, work.CutBytes, work.CutSize);
    work.PartMade = true;
    jpeg_read_header(&part, TRUE);
    // Three bytes per pixel, matching Format_RGB888. ISLOW matches the method CodeArea codes with.
    part.out_color_space = JCS_RGB;
    part.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&part);
    for (int y = 0; y < area.height(); ++y) {
        JSAMPROW row = work.Pixels.scanLine(y);
        // A short read is handled like a fatal error, by jumping to the same place as OnFatal.
        if (jpeg_read_scanlines(&part, &row, 1) != 1) {
            std::longjmp(work.Error.Jump, 1);
        }
    }
    jpeg_finish_decompress(&part);
    jpeg_destroy_decompress(&part);
    work.PartMade = false;
}

// Codes work.Pixels as a JPEG of the source's own components, sampling and quantization
// tables, so that its blocks are what coding the whole picture with those tables would give.
void CodeArea(TBlockWork& work) {
    jpeg_compress_struct& mini = work.Mini;
    const jpeg_decompress_struct& source = work.Source;
    mini.err = &work.Error.Manager;
    jpeg_create_compress(&mini);
    work.MiniMade = true;
    std::free(work.MiniBytes);
    work.MiniBytes = nullptr;
    work.MiniSize = 0;
    jpeg_mem_dest(&mini, &work.MiniBytes, &work.MiniSize);
    mini.image_width = static_cast<JDIMENSION>(work.Pixels.width());
    mini.image_height = static_cast<JDIMENSION>(work.Pixels.height());
    mini.input_components = 3;
    mini.in_color_space = JCS_RGB;
    // set_colorspace resets the per-component settings. That is why the tables and sampling
    // factors are copied after it and not before.
    jpeg_set_defaults(&mini);
    jpeg_set_colorspace(&mini, source.jpeg_color_space);
    mini.dct_method = JDCT_ISLOW;
    // Overwrites the default tables' values with the source's, only for the table ids the source
    // has.
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
        if (source.quant_tbl_ptrs[i]) {
            if (!mini.quant_tbl_ptrs[i]) {
                mini.quant_tbl_ptrs[i] =
                    jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&mini));
            }
            std::memcpy(mini.quant_tbl_ptrs[i]->quantval, source.quant_tbl_ptrs[i]->quantval,
                        sizeof(source.quant_tbl_ptrs[i]->quantval));
        }
    }
    // The counts match: MarkJpegBlocks takes only three-component YCbCr files, and YCbCr gives
    // three components here.
    for (int c = 0; c < source.num_components; ++c) {
        mini.comp_info[c].h_samp_factor = source.comp_info[c].h_samp_factor;
        mini.comp_info[c].v_samp_factor = source.comp_info[c].v_samp_factor;
        mini.comp_info[c].quant_tbl_no = source.comp_info[c].quant_tbl_no;
    }
    // TRUE writes all tables, so MiniRead can read the file on its own.
    jpeg_start_compress(&mini, TRUE);
    for (int y = 0; y < work.Pixels.height(); ++y) {
        JSAMPROW row = work.Pixels.scanLine(y);
        jpeg_write_scanlines(&mini, &row, 1);
    }
    jpeg_finish_compress(&mini);
    jpeg_destroy_compress(&mini);
    work.MiniMade = false;
}

// Puts the coded area's blocks in place of the source's.
void PlaceArea(TBlockWork& work, const QRect& area) {
    jpeg_decompress_struct& read = work.MiniRead;
    OpenDecompress(read, work.Error, work.MiniBytes, work.MiniSize);
    work.MiniReadMade = true;
    jpeg_read_header(&read, TRUE);
    // The blocks of the drawn area, quantized with the source's tables, so they can be copied into
    // the source without changes.
    jvirt_barray_ptr* mini = jpeg_read_coefficients(&read);
    jpeg_decompress_struct& source = work.Source;
    for (int c = 0; c < source.num_components; ++c) {
        const jpeg_component_info& to = source.comp_info[c];
        const jpeg_component_info& from = read.comp_info[c];
        // area.x() and area.y() lie on MCU boundaries, so bx and by are exact block indices, as in
        // CutArea.
        const int blockW = 8 * source.max_h_samp_factor / to.h_samp_factor;
        const int blockH = 8 * source.max_v_samp_factor / to.v_samp_factor;
        const JDIMENSION bx = static_cast<JDIMENSION>(area.x() / blockW);
        const JDIMENSION by = static_cast<JDIMENSION>(area.y() / blockH);
        // Clipped to the source's width in blocks, so padding blocks of the small JPEG are not
        // written past the source's edge.
        const JDIMENSION wide = std::min(from.width_in_blocks, to.width_in_blocks - bx);
        const JDIMENSION high = std::min(from.height_in_blocks, to.height_in_blocks - by);
        for (JDIMENSION y = 0; y < high; ++y) {
            JBLOCKARRAY src = read.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&read),
                                                           mini[c], y, 1, FALSE);
            JBLOCKARRAY dst = source.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&source), work.Coefficients[c], by + y, 1, TRUE);
            std::memcpy(dst[0] + bx, src[0], sizeof(JBLOCK) * wide);
        }
    }
    jpeg_finish_decompress(&read);
    jpeg_destroy_decompress(&read);
    work.MiniReadMade = false;
}

// Writes the source's coefficients, with its markers, as the result.
void WriteResult(TBlockWork& work) {
    jpeg_compress_struct& result = work.Result;
    jpeg_decompress_struct& source = work.Source;
    result.err = &work.Error.Manager;
    jpeg_create_compress(&result);
    work.ResultMade = true;
    jpeg_mem_dest(&result, &work.ResultBytes, &work.ResultSize);
    // The result uses the source's tables and sampling, so both the untouched blocks and the
    // placed ones mean what they meant in their files.
    jpeg_copy_critical_parameters(&source, &result);
    // A progressive source stays progressive, with libjpeg's standard scan script.
    if (source.progressive_mode) {
        jpeg_simple_progression(&result);
    }
    jpeg_write_coefficients(&result, work.Coefficients);
    // Holds the COM and APPn markers that MarkJpegBlocks asked to save before reading the header.
    for (jpeg_saved_marker_ptr m = source.marker_list; m; m = m->next) {
        const bool jfif =
            m->marker == JPEG_APP0 && m->data_length >= 5 && std::memcmp(m->data, "JFIF", 5) == 0;
        const bool adobe = m->marker == JPEG_APP0 + 14 && m->data_length >= 5 &&
                           std::memcmp(m->data, "Adobe", 5) == 0;
        // The library writes these two itself.
        if ((jfif && result.write_JFIF_header) || (adobe && result.write_Adobe_marker)) {
            continue;
        }
        jpeg_write_marker(&result, m->marker, m->data, m->data_length);
    }
    // Result is not destroyed here. ResultBytes is read by MarkJpegBlocks, and the destructor
    // releases both.
    jpeg_finish_compress(&result);
}

}  // namespace

std::optional<std::vector<QRect>> TouchedMcuAreas(const std::vector<TPhotoOverlay>& overlays,
                                                  QSize picture, QSize mcu) {
    std::vector<QRect> areas;
    const QRect whole(QPoint(0, 0), picture);
    for (const TPhotoOverlay& o : overlays) {
        // A repeating or staggered overlay rejects the whole call, not just that overlay.
        if (o.RepeatX != 1 || o.RepeatY != 1 || !o.Stagger.isNull()) {
            return std::nullopt;
        }
        // Clipped to the picture. An overlay entirely outside it, or at zero opacity, adds no
        // area.
        const QRect drawn = QRect(o.Pos, o.Image.size()) & whole;
        if (!drawn.isEmpty() && o.Opacity > 0) {
            areas.push_back(SnapToGrid(drawn, mcu, picture));
        }
    }
    // Areas that meet become one, until none do.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i) {
            for (size_t k = i + 1; k < areas.size() && !merged; ++k) {
                if (areas[i].intersects(areas[k])) {
                    areas[i] = SnapToGrid(areas[i] | areas[k], mcu, picture);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(k));
                    merged = true;
                }
            }
        }
    }
    // May be empty when no overlay shows. MarkJpegBlocks then writes the blocks out unchanged.
    return areas;
}

std::optional<QByteArray> MarkJpegBlocks(const QByteArray& jpeg,
                                         const std::vector<TPhotoOverlay>& overlays) {
    const std::optional<TJpegLayout> layout = ReadJpegLayout(jpeg);
    // Requires exactly three components and orientation 1. The 0 that a failed EXIF parse gives
    // also declines.
    if (!layout || layout->Components != 3 || OrientationOf(jpeg) != 1) {
        return std::nullopt;
    }
    const std::optional<std::vector<QRect>> areas =
        TouchedMcuAreas(overlays, layout->Size, layout->Mcu);
    if (!areas) {
        return std::nullopt;
    }
    qint64 touched = 0;
    for (const QRect& a : *areas) {
        touched += qint64(a.width()) * a.height();
    }
    // Example: on a 1000x1000 picture, areas of 600000 pixels exceed 0.5*1000000, so the
    // whole-picture way takes over.
    if (touched > kMostTouched * layout->Size.width() * layout->Size.height()) {
        return std::nullopt;
    }
    // On the heap, so its state survives a jump. `owned` is made before setjmp and never changed
    // after it, so its value is still reliable when the jump lands.
    auto owned = std::make_unique<TBlockWork>();
    TBlockWork* const work = owned.get();
    work->Areas = *areas;
    if (setjmp(work->Error.Jump) != 0) {
        return std::nullopt;  // `owned` lets go of everything the work held
    }
    jpeg_decompress_struct& source = work->Source;
    OpenDecompress(source, work->Error, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                   static_cast<unsigned long>(jpeg.size()));
    work->SourceMade = true;
    // Must come before jpeg_read_header. It keeps comments and all sixteen APPn markers, up to
    // 65535 bytes each, for WriteResult.
    jpeg_save_markers(&source, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) {
        jpeg_save_markers(&source, JPEG_APP0 + m, 0xFFFF);
    }
    jpeg_read_header(&source, TRUE);
    // Only YCbCr is taken, so the colour conversion CodeArea performs from RGB matches the source.
    if (source.jpeg_color_space != JCS_YCbCr) {
        return std::nullopt;
    }
    // Read once for the whole picture. Each area's blocks are then replaced in these arrays.
    work->Coefficients = jpeg_read_coefficients(&source);
    for (const QRect& area : work->Areas) {
        // A fresh image for each area, sized to it, since DecodeArea writes area.height() rows.
        work->Pixels = QImage(area.size(), QImage::Format_RGB888);
        DecodeArea(*work, area);
        DrawOverlays(work->Pixels, area, overlays);
        CodeArea(*work);
        PlaceArea(*work, area);
    }
    WriteResult(*work);
    // A warning from any stage, including the final write, declines the result.
    if (work->Error.Warnings > 0) {
        return std::nullopt;
    }
    // A copy, because ResultBytes is freed when `owned` goes.
    return QByteArray(reinterpret_cast<const char*>(work->ResultBytes),
                      static_cast<qsizetype>(work->ResultSize));
}

bool MarkJpegFileBlocks(const QString& source, const QString& target,
                        const std::vector<TPhotoOverlay>& overlays, QString* error) {
    const qint64 size = FileSizeOf(source);
    QFile file;
    // An empty, missing, too large or unopenable file gives false and leaves error untouched.
    if (size <= 0 || size > kLargestFile || !OpenForReading(file, source)) {
        return false;
    }
    const std::optional<QByteArray> marked = MarkJpegBlocks(file.readAll(), overlays);
    if (!marked) {
        return false;
    }
    QString why;
    // The only failure that sets error.
    if (!WriteFileReplacing(target, *marked, &why)) {
        if (error) {
            *error = why;
        }
        return false;
    }
    return true;
}

}  // namespace imaging
