#pragma once
// Writing a frame as a PNG file (libpng).
#include <cstdint>
#include <string>
#include <vector>

// RGBA, 8 bits a channel, rows from the top. False with a message when the
// file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
              std::string& error);
// Reads a PNG file as RGBA, 8 bits a channel, rows from the top. False with
// a message when it cannot be read.
bool ReadPng(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
             std::string& error);
