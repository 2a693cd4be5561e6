// The server bar's behaviour: shown with its line once joined, hidden when the connection ends.

exec("./serverBar.gui");

function showServerBar(%text)
{
   ServerBarText.setText(%text);
   ServerBar.setVisible(true);
}

function hideServerBar()
{
   ServerBarText.setText("");
   ServerBar.setVisible(false);
}
