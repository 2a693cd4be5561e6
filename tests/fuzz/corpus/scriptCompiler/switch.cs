function pick(%x, %s)
{
   switch (%x)
   {
      case 1:
         return "one";
      case 2 or 3 or 4:
         return "few";
      default:
         return "many";
   }
   switch$ (%s)
   {
      case "a" or "b":
         echo("ab");
      case "c":
         echo("c");
   }
}
