function crlf()
{
   return 1;
}
$a	=	"x";