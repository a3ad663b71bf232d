/*
 * Reads a JPEG's quantized coefficients straight from memory with libjpeg, without decoding
 * pixels. A fatal libjpeg error goes through JumpOut back to the setjmp in ReadJpegCoefficients,
 * which frees the decompressor and returns false.
 */
#include "support/jpegcoefs.h"

void JumpOut(j_common_ptr info) {
    // The cast works because the jpeg_error_mgr is the first member of TJpegFailure, so the err
    // pointer libjpeg holds is the TJpegFailure's address.
    std::longjmp(reinterpret_cast<TJpegFailure*>(info->err)->Jump, 1);
}

bool ReadJpegCoefficients(const QByteArray& bytes, TCoefficients& result) {
    jpeg_decompress_struct info{};
    TJpegFailure failure;
    info.err = jpeg_std_error(&failure.Manager);
    failure.Manager.error_exit = JumpOut;
    // This branch is reached only through JumpOut, and by then result may already be partly
    // filled.
    if (setjmp(failure.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    result.Width = static_cast<int>(info.image_width);
    result.Height = static_cast<int>(info.image_height);
    result.Progressive = info.progressive_mode != 0;
    result.Space = info.jpeg_color_space;
    result.Components.resize(static_cast<size_t>(info.num_components));
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        TComponentCoefficients& out = result.Components[static_cast<size_t>(c)];
        out.H = comp.h_samp_factor;
        out.V = comp.v_samp_factor;
        out.BlocksWide = static_cast<int>(comp.width_in_blocks);
        out.BlocksHigh = static_cast<int>(comp.height_in_blocks);
        const JQUANT_TBL* table = info.quant_tbl_ptrs[comp.quant_tbl_no];
        out.Quant.assign(table->quantval, table->quantval + DCTSIZE2);
        for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
            const JBLOCKARRAY row = info.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&info), arrays[c], y, 1, FALSE);
            for (JDIMENSION x = 0; x < comp.width_in_blocks; ++x) {
                // Blocks go row by row, 64 coefficients each (DCTSIZE2), so a component 80 blocks
                // wide and 60 high holds 80*60*64 = 307200 values.
                out.Blocks.insert(out.Blocks.end(), row[0][x], row[0][x] + DCTSIZE2);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
