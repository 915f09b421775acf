#pragma once
// A look at the element counts an .x file declares (vertices, faces and
// their indices, normals, texture coordinates, vertex colours, material
// indices, bone weights, animation keys) before Assimp reads it. Assimp
// sizes its tables by those counts before it reads the elements, so one
// damaged count asks for gigabytes. Text and binary files are looked at; a
// compressed one, or what is no .x file, passes as it is.
#include <cstddef>
#include <cstdint>
#include <string>

// Empty when every count fits in the bytes that follow it (each element
// takes a byte at the least) and every face and bone-weight index lies
// inside the list it points into, else what does not, as a log line
// ("Mesh declares 2375000000 faces in 120 bytes", "Mesh indexes vertex 3
// of 3"). A text file whose braces Assimp reads one way in one place and
// another way elsewhere is named too: a comment glued to a number ("Number
// 2#x runs into a comment"), a string holding a brace or a comment.
std::string XCountThatCannotFit(const uint8_t* data, size_t size);
