#pragma once
// Qt's print preview writes its zoom as "120.0%" and reads what is typed in
// its zoom box with a "." only, whatever the locale. In the program the box
// shows and reads the program's locale ("120,0%", "12,5%").
class QPrintPreviewDialog;

namespace orvo {

void localizaZoomDaPrevia(QPrintPreviewDialog& previa);

// Does that for every print preview the program shows (once).
void instalaZoomDaPreviaNoLocal();

} // namespace orvo
