/*
 * Runs a caller's paint function on a cairo surface and collects the encoded SVG or PNG in a
 * string. Both entry points pass through render, give cairo the same append callback with the
 * string as its closure, and destroy the surface on success and on a throw.
 */
#include "drawing.h"

#include <cairo-svg.h>

#include <stdexcept>

namespace kelvo::cli {
namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("drawing failed: ") + cairo_status_to_string(status));
    }
}

void render(cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw) {
    // Cairo reports a failed creation through the surface's status, not a null pointer, so it is
    // tested before painting.
    check(cairo_surface_status(surface));
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    // The status is read while the context exists and thrown on only after its destruction, so a
    // cairo error does not leak the context.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    check(status);
}

}  // namespace

void text(cairo_t* cr, double x, double y, const std::string& s, double size, double align) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    // With align 0.5 and an advance of 40, text at x = 100 starts at 80.
    cairo_move_to(cr, x - align * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

std::string drawingSvg(int width, int height, const std::function<void(cairo_t*)>& draw) {
    std::string bytes;
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(append, &bytes, width, height);
    try {
        render(surface, draw);
    } catch (...) {
        cairo_surface_destroy(surface);
        throw;
    }
    // Finishing writes the end of the SVG into bytes; without it the string would be incomplete.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    check(status);
    return bytes;
}

std::string drawingPng(int width, int height, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    std::string bytes;
    try {
        render(surface, draw);
        check(cairo_surface_write_to_png_stream(surface, append, &bytes));
    } catch (...) {
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace kelvo::cli
