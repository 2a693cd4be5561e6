// Loading a 50,000-vertex shape of several meshes (read, decode, check, post-load pass) from a file,
// against reading the same file's bytes into memory, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

namespace
{
   constexpr S32 MeshCount = 10;
   constexpr S32 GridSide = 71; // 71 x 71 = 5,041 vertices a mesh
   std::string gPath;
   // Set by makeShapeFile from the write position. fileRead sizes its buffer by it and both
   // benchmarks report their byte rate from it, so the file must be made before either runs.
   U64 gFileBytes = 0;

   /// A grid of strips: one strip per row, each mesh one object of the shape.
   void addGrid(TSShapeBuilder::Mesh& mesh, F32 height)
   {
      for (S32 y = 0; y < GridSide; y++)
         for (S32 x = 0; x < GridSide; x++)
         {
            // The ripple adds at most 0.06 to the height. At the last vertex x and y are both 70,
            // and 4,900 % 7 is 0, so its z is exactly the height; the check in shapeLoad relies on
            // that, and another GridSide may break it.
            mesh.vertices.push_back(Point3F(F32(x), F32(y), height + 0.01f * F32((x * y) % 7)));
            mesh.normals.push_back(Point3F(0, 0, 1));
            mesh.texCoords.push_back(Point2F(F32(x) / GridSide, F32(y) / GridSide));
         }
      for (S32 y = 0; y + 1 < GridSide; y++)
      {
         // Indices are 16 bits wide: 70 strips of 142 indices make 9,940, and the highest vertex
         // index is 5,040, so both fit. A much larger grid would wrap.
         const U16 start = U16(mesh.indices.size());
         for (S32 x = 0; x < GridSide; x++)
         {
            // Each strip zigzags between row y and the row after it: for y = 0 the indices run 0,
            // 71, 1, 72 and so on up to 70, 141.
            mesh.indices.push_back(U16(y * GridSide + x));
            mesh.indices.push_back(U16((y + 1) * GridSide + x));
         }
         mesh.primitives.push_back({start, U16(2 * GridSide), TSMesh::Primitive::Strip | U32(y % 2)});
      }
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   void makeShapeFile()
   {
      Bench::startEngine(Bench::ConsoleOnly);
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      for (S32 m = 0; m < MeshCount; m++)
      {
         const S32 object = b.addObject("grid", root, 1);
         // The mesh number becomes the grid's height, which lets shapeLoad tell the grids apart
         // and notice a changed order.
         addGrid(b.meshes[b.objects[object].firstMesh], F32(m));
      }
      b.addSubshape();
      b.addDetail("detail", 0, 0, 256.0f);
      TSMaterialList* materials = new TSMaterialList;
      materials->push("grass", 3);
      materials->push("rock", 3);
      TSShape* shape = b.build(materials);
      gPath = "/tmp/kavrelShapeBench.dts";
      FileStream out;
      if (!out.open(gPath.c_str(), FileStream::Write) || !shape->write(out))
         std::fprintf(stderr, "cannot write %s\n", gPath.c_str());
      gFileBytes = out.getPosition();
      out.close();
      delete shape;
   }

   void shapeLoad(benchmark::State& state)
   {
      for (auto _ : state)
      {
         // The stream is opened afresh in each pass, as in fileRead, so both times include the
         // open. The delete below is timed too.
         FileStream in;
         in.open(gPath.c_str(), FileStream::Read);
         TSShape* shape = TSShape::constructFromStream(&in);
         if (!shape)
            state.SkipWithError("the shape did not load");
         benchmark::DoNotOptimize(shape);
         delete shape;
      }
      state.SetBytesProcessed(S64(state.iterations()) * S64(gFileBytes));
      // The loaded shape is the one written: every grid's vertices, each grid at its height.
      FileStream in;
      in.open(gPath.c_str(), FileStream::Read);
      std::unique_ptr<TSShape> shape(TSShape::constructFromStream(&in));
      Bench::require(shape != nullptr, "the shape did not load");
      S32 grids = 0;
      for (S32 m = 0; m < S32(shape->meshes.size()); m++)
      {
         // Empty mesh slots are passed over and not counted, so grids is both the count so far and
         // the height expected of the next grid.
         const TSMesh* mesh = shape->meshes[m];
         if (!mesh)
            continue;
         const S32 last = GridSide * GridSide - 1;
         Bench::require(mesh->verticesPerFrame == GridSide * GridSide && mesh->vertices.size() > U32(last),
                        "a grid lost vertices");
         Bench::require(mesh->vertices[last] == Point3F(F32(GridSide - 1), F32(GridSide - 1), F32(grids)),
                        "a grid's vertex moved");
         grids++;
      }
      Bench::require(grids == MeshCount, "grids lost");
   }

   void fileRead(benchmark::State& state)
   {
      // Allocated once outside the loop, so the passes time the open and the read but not the
      // allocation.
      std::vector<U8> buffer(gFileBytes);
      for (auto _ : state)
      {
         FileStream in;
         in.open(gPath.c_str(), FileStream::Read);
         const bool read = in.read(U32(gFileBytes), buffer.data());
         if (!read)
            state.SkipWithError("the file did not read");
         benchmark::DoNotOptimize(buffer.data());
      }
      state.SetBytesProcessed(S64(state.iterations()) * S64(gFileBytes));
   }
}

BENCHMARK(shapeLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(fileRead)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
   // The file and its size have to exist before any benchmark runs.
   makeShapeFile();
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   std::remove(gPath.c_str());
   return 0;
}
