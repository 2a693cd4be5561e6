// Polyhedron: box construction and debug drawing.
#include "collision/polyhedron.h"

#include "dgl/glBinding.h"

// Turns a transformed box into corner, plane and edge lists that refer to each other by index, and
// draws such lists for debugging. The edges tie the lists together: both drawing methods start
// from them, finding end points through vertex and adjoining planes through face. buildBox
// therefore has to keep its corner, face and edge numbering in step.
void Polyhedron::buildBox(const MatrixF& transform, const Box3F& box)
{
   Point3F origin;
   transform.mulP(box.min, &origin);
   const Point3F xCol = transform.getColumn(0);
   const Point3F yCol = transform.getColumn(1);
   const Point3F zCol = transform.getColumn(2);
   // Scaling the columns by the extents keeps any rotation or scale of the transform in the three
   // box sides.
   const Point3F xv = xCol * box.len_x();
   const Point3F yv = yCol * box.len_y();
   const Point3F zv = zCol * box.len_z();

   pointList.setSize(8);
   pointList[0] = origin;
   pointList[1] = origin + yv;
   pointList[2] = origin + xv + yv;
   pointList[3] = origin + xv;
   for (U32 i = 0; i < 4; i++)
      pointList[i + 4] = pointList[i] + zv;

   // Each normal is a normalised column (negated for the min faces), through the named corner.
   const struct
   {
      Point3F normal;
      U32 corner;
   } faces[6] = { { -xCol, 0 }, { yCol, 2 }, { xCol, 2 }, { -yCol, 0 }, { -zCol, 0 }, { zCol, 4 } };
   planeList.setSize(6);
   for (U32 i = 0; i < 6; i++)
      planeList[i].set(pointList[faces[i].corner], faces[i].normal);

   edgeList.setSize(12);
   // Each pass adds a bottom edge, the top edge above it and the upright at corner i. Side face i
   // holds corners i and next, so the upright lies between faces i - 1 and i. The masks wrap the
   // ring: for i = 3 the bottom edge runs from corner 3 to 0, on the -y face.
   for (U32 i = 0, e = 0; i < 4; i++)
   {
      const U32 next = (i + 1) & 3;
      edgeList[e++] = { { i, 4 }, { i, next } };
      edgeList[e++] = { { 5, i }, { i + 4, next + 4 } };
      edgeList[e++] = { { (i + 3) & 3, i }, { i, i + 4 } };
   }
}

void Polyhedron::render() const
{
   glVertexPointer(3, GL_FLOAT, sizeof(Point3F), pointList.address());
   glEnableClientState(GL_VERTEX_ARRAY);
   glColor3f(1.0f, 0.0f, 1.0f);
   for (const Edge& edge : edgeList)
      glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, edge.vertex);

   for (U32 f = 0; f < planeList.size(); f++)
   {
      // The centre is the mean of the end points of the face's edges. On a box face each corner is
      // counted twice, giving 8 points and a count of 8.
      Point3F centre(0.0f);
      F32 count = 0.0f;
      for (const Edge& edge : edgeList)
         if (edge.face[0] == f || edge.face[1] == f)
         {
            centre += pointList[edge.vertex[0]] + pointList[edge.vertex[1]];
            count += 2.0f;
         }
      // A face that no edge refers to has no centre, and dividing by its count would divide by
      // zero.
      if (count == 0.0f)
         continue;
      centre /= count;
      const Point3F tip = centre + planeList[f].getNormal() * 0.2f;
      glColor3f(1.0f, 1.0f, 1.0f);
      glBegin(GL_LINES);
      glVertex3f(centre.x, centre.y, centre.z);
      glVertex3f(tip.x, tip.y, tip.z);
      glEnd();
   }
   glDisableClientState(GL_VERTEX_ARRAY);
}

void Polyhedron::renderExtruded(const Point3F& direction, F32 length) const
{
   const Point3F offset = direction * length;
   for (const Edge& edge : edgeList)
   {
      // One face turned towards the direction is enough. For an unrotated box swept along +x only
      // the +x face passes, so just its four edges are drawn.
      const bool facing = mDot(planeList[edge.face[0]].getNormal(), direction) > 0.0f ||
                          mDot(planeList[edge.face[1]].getNormal(), direction) > 0.0f;
      if (!facing)
         continue;
      const Point3F& a = pointList[edge.vertex[0]];
      const Point3F& b = pointList[edge.vertex[1]];
      const Point3F movedA = a + offset;
      const Point3F movedB = b + offset;
      glColor3f(0.5f, 0.5f, 0.5f);
      glBegin(GL_LINE_LOOP);
      glVertex3f(a.x, a.y, a.z);
      glVertex3f(b.x, b.y, b.z);
      glVertex3f(movedB.x, movedB.y, movedB.z);
      glVertex3f(movedA.x, movedA.y, movedA.z);
      glEnd();
      // Short sweeps get their moved edge drawn again in dark yellow.
      if (length <= 1.0f)
      {
         glColor3f(0.5f, 0.5f, 0.0f);
         glBegin(GL_LINES);
         glVertex3f(movedA.x, movedA.y, movedA.z);
         glVertex3f(movedB.x, movedB.y, movedB.z);
         glEnd();
      }
   }
}
