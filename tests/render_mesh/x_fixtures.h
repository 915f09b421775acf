#pragma once
// .x texts in the layout the reader takes, built from small parts so each
// test shows the one thing it changes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mesh_testing {

// The barn: materials Wood and Unused (which no face uses), one wall mesh
// of two triangles moved by (0, 0, 5), with normals, texture coordinates and
// a material list.
inline const std::string kBarnX = R"(xof 0303txt 0032

Material Wood {
 1.000000;1.000000;1.000000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "wood.dds";
 }
}

Material Unused {
 1.000000;1.000000;1.000000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "unused.dds";
 }
}

Frame Wall {
 FrameTransformMatrix {
  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,5.000000,1.000000;;
 }
 Mesh Wall {
  4;
  0.000000;0.000000;0.000000;,
  1.000000;0.000000;0.000000;,
  0.000000;1.000000;0.000000;,
  1.000000;1.000000;0.000000;;
  2;
  3;0,2,1;,
  3;1,2,3;;
  MeshNormals {
   4;
   0.000000;0.000000;-1.000000;,
   0.000000;0.000000;-1.000000;,
   0.000000;0.000000;-1.000000;,
   0.000000;0.000000;-1.000000;;
   2;
   3;0,2,1;,
   3;1,2,3;;
  }
  MeshTextureCoords {
   4;
   0.000000;1.000000;,
   1.000000;1.000000;,
   0.000000;0.000000;,
   1.000000;0.000000;;
  }
  MeshMaterialList {
   1;
   2;
   0,
   0;
   { Wood }
  }
 }
}
)";

// A material definition with its texture file.
inline std::string XMaterial(const std::string& name, const std::string& texture) {
  return "Material " + name + " {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n TextureFilename {\n  \"" +
         texture + "\";\n }\n}\n";
}

struct XVertex {
  float x, y, z;
};

// A mesh block: its vertices, its triangles and whatever follows inside it
// (normals, texture coordinates, a material list).
inline std::string XMesh(const std::vector<XVertex>& vertices, const std::vector<std::vector<int>>& triangles,
                         const std::string& inside) {
  std::string text = "Mesh M {\n " + std::to_string(vertices.size()) + ";\n";
  for (size_t i = 0; i < vertices.size(); ++i)
    text += " " + std::to_string(vertices[i].x) + ";" + std::to_string(vertices[i].y) + ";" +
            std::to_string(vertices[i].z) + (i + 1 < vertices.size() ? ";,\n" : ";;\n");
  text += " " + std::to_string(triangles.size()) + ";\n";
  for (size_t i = 0; i < triangles.size(); ++i)
    text += " 3;" + std::to_string(triangles[i][0]) + "," + std::to_string(triangles[i][1]) + "," +
            std::to_string(triangles[i][2]) + (i + 1 < triangles.size() ? ";,\n" : ";;\n");
  return text + inside + "}\n";
}

// A material list giving face i the reference faces[i].
inline std::string XMaterialList(const std::vector<std::string>& references, const std::vector<int>& faces) {
  std::string text = " MeshMaterialList {\n  " + std::to_string(references.size()) + ";\n  " +
                     std::to_string(faces.size()) + ";\n";
  for (size_t i = 0; i < faces.size(); ++i)
    text += "  " + std::to_string(faces[i]) + (i + 1 < faces.size() ? ",\n" : ";\n");
  for (const std::string& r : references) text += "  { " + r + " }\n";
  return text + " }\n";
}

// A list of value groups under a keyword ("MeshNormals", "MeshTextureCoords").
inline std::string XGroups(const std::string& keyword, const std::vector<std::vector<float>>& groups) {
  std::string text = " " + keyword + " {\n  " + std::to_string(groups.size()) + ";\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    text += " ";
    for (float v : groups[i]) text += " " + std::to_string(v) + ";";
    text += i + 1 < groups.size() ? ",\n" : ";\n";
  }
  return text + " }\n";
}

// A mesh of one triangle per texture, in that order.
inline std::string TexturedTriangles(const std::vector<std::string>& textures) {
  std::string text;
  std::vector<std::string> names;
  std::vector<XVertex> vertices;
  std::vector<std::vector<int>> triangles;
  std::vector<int> faces;
  for (size_t i = 0; i < textures.size(); ++i) {
    names.push_back("M" + std::to_string(i));
    text += XMaterial(names.back(), textures[i]);
    const float x = static_cast<float>(i) * 2;
    vertices.insert(vertices.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    const int base = static_cast<int>(3 * i);
    triangles.push_back({base, base + 2, base + 1});
    faces.push_back(static_cast<int>(i));
  }
  return text + XMesh(vertices, triangles, XMaterialList(names, faces));
}

// The bits of a float as the unsigned decimal a DeclData word line holds.
inline std::string FloatWord(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return std::to_string(bits);
}

}  // namespace mesh_testing
