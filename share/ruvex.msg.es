# ruvex.msg.es - el cat logo de mensajes de ruvex (espa¤ol)
#
# Para usarlo, c¢pielo como ruvex.msg en el directorio personal (el de RUVEX, si
# no el de HOME). Las reglas de escritura son las del cat logo ingl‚s ruvex.msg:
# una l¡nea "N:texto" por texto, textos con blancos entre comillas, escapes \n
# \r \t \s \\ \ddd, \002 marca la tecla resaltada. Las conversiones printf (%s,
# %d, %ld, %c) de cada texto son las mismas y en el mismo orden que en ingl‚s.
# El archivo est  escrito en la p gina de c¢digos 437.
#
# El texto 83 (teclas de ¢rdenes) es el mismo que en ingl‚s: la posici¢n de una
# tecla elige la orden, y la ayuda resalta esas teclas.

# --- cambio de carpeta, ¡ndice, lector ---
1:"Ninguna carpeta coincide."
2:"Carpetas: "
6:"No hay mensajes."
7:"Mensaje %d de %.28s: %.30s"
8:"(remitente desconocido)"
9:"---------- Mensaje reenviado ----------\n"
10:"Hallado: Enter l¡nea, Espacio p gina, / buscar, ? ayuda, q volver"
11:"M s: Enter l¡nea, Espacio p gina, / buscar, ? ayuda, q volver"
12:"Buscar: "
13:"Error al escribir la copia; Ruvex termina."
14:"En %s, %s escribi¢:\n"
16:"Para: %s\r\nAsunto: %s\r\n"
17:"No se puede crear un archivo de trabajo."
20:"No se puede leer la longitud de %s"
21:"No se puede abrir %s"
22:"Error al escribir el buz¢n; Ruvex termina."
23:"No se puede crear el archivo de alias %s"
24:"No se puede borrar el archivo de bloqueo del trabajo %s."
25:"El buz¢n %s no existe. ¨Crearlo? "
26:si
27:"No se puede crear el buz¢n."
28:no
29:"Indice lleno con %d entradas; suba maxlet en ruvex.rc para ver el resto."
30:"Leyendo %s: mensaje %-6d"
31:"(un buz¢n grande, espere por favor)"

# --- redacci¢n: texto del mensaje y ¢rdenes de escape ---
32:"No se puede crear el archivo del texto %s\n"
33:"No se puede abrir el texto de respuesta preparado; el texto empieza vac¡o.\r\n"
34:"Escriba el texto del mensaje. Una l¡nea con solo %c lo termina.\r\n"
35:"%c? lista las ¢rdenes, %ce abre el editor, %cq abandona el mensaje.\r\n"
36:"Abriendo el editor..."
37:"No se puede guardar la pantalla."
38:"De vuelta del editor; siga escribiendo."
39:"No se ha dado ning£n nombre de archivo. "
40:"Ning£n archivo coincide con %s. "
41:"Archivos que coinciden con %s:\r\n"
42:"No se puede abrir ese archivo. "
43:"Leyendo %s... "
44:"No se ha dado ning£n n£mero de mensaje. "
45:"No existe ese mensaje. "
46:"Incluyendo el mensaje %d... "
47:"  %c?        esta ayuda\r\n"
48:"  %ce        editar el texto escrito con el editor\r\n"
49:"  %cm n      incluir el texto del mensaje n\r\n"
50:"  %cp        mostrar el texto escrito\r\n"
51:"  %cr arch   leer un archivo (un nombre con * o ? lista archivos)\r\n"
52:"  %cq        abandonar.  %c solo termina el texto, %c dos veces escribe uno\r\n"
53:"Orden desconocida: %c? lista las ¢rdenes, %cq abandona el mensaje. "
54:"(contin£e)\r\n"
55:"(fin del texto)\r\n"

# --- env¡o ---
56:"Mensaje abandonado, no se envi¢ nada."
58:"\r\nEnviando a %s ... "
59:"No se puede crear el archivo de mensaje UUCP. "
60:"No se puede copiar el texto al archivo de mensaje UUCP. "
61:"Fall¢ la orden UUCP: %s "
62:"La orden UUCP tendr¡a m s de 256 caracteres; revise uucpcall.\n"
63:"No se puede copiar el texto al trabajo de la cola."
64:"No se puede crear el archivo de trabajo. "
65:"en cola como trabajo %ld. "

# --- bucle principal ---
66:"Carpeta (Enter las lista): "
67:"Buz¢n reescrito."
68:"Buz¢n sin cambios."
69:"Reenviar a: "
70:"Asunto: "
71:" (fwd)"
72:"(sin asunto)"
73:"Hecho."
74:"Buz¢n %s: %d mensaje%s%s   %s   %s"
75:s
76:" (cambiado)"
77:"radio por paquetes"
78:UUCP
79:"\002Enter\002 leer  \002d\002 borrar  \002u\002 recuperar  \002r\002esponder  \002R\002 citando  \002f\002 reenviar  \002m\002 nuevo"
80:"\002s\002 guardar  \002b\002 textos  \002p\002 imprimir  \002t\002 marcar  \002T\002 desmarcar  \002n\002 no le¡do  \002/\002 buscar"
81:"\002c\002 carpeta  \002C\002 carpeta+transporte  \002l\002 cola  \002a\002lias  \002F\002 archivo  \002A\002 adjuntar  \002i\002nfo"
82:"\002w\002 reescribir  \002q\002 salir  \002x\002 sin escribir  \002!\002 shell  \002S\002 separador  \002L\002 redibuja  \002M\002ono"
83:dwfRrsmblucnMLtTFqxC!Sipa/A
84:"No quedan mensajes sin leer."
85:"Recuperando..."
86:"Saliendo sin reescribir..."
87:"Reescribiendo el buz¢n..."
88:"Borrando..."
89:"Separador, ahora \"%s\""
90:"El separador es ahora \"%s\"."
91:"textos"
92:"mensajes"
93:"Guardar %s en la carpeta"
94:"Cancelado."
95:"Guardado en %s."
96:"Para: "
97:"(ninguno)"
98:"Archivo a enviar"
99:"No se puede abrir %s"
100:"Para: %s   Asunto: %s\r\n"
101:"Mensaje no enviado."
102:"Mensaje a£n no le¡do."
103:"Nada que reescribir."
104:"Reescribiendo y leyendo de nuevo el buz¢n..."
105:"Orden desconocida; ? muestra la ayuda."
106:"Enter o Espacio para seguir:"

# --- comprobaciones al arrancar (se escriben tal cual) ---
107:"Error: sin nombre de host UUCP: ponga uucphost en ruvex.rc o NODENAME.\r\n"
108:"Error: sin nombre de host: ponga host en ruvex.rc o HAMNODENAME.\r\n"
109:"Error: sin nombre de usuario: ponga user en ruvex.rc o MAILBOX.\r\n"
110:"Aviso: sin editor (edit o EDITOR); se usa el editor propio.\r\n"
111:"Aviso: zone est  vac¡o; las l¡neas Date no llevan zona horaria.\r\n"
112:"Error: sin directorio de correo: ponga smtp en ruvex.rc o MAILDIR.\r\n"
113:"Error: sin directorio de cola: ponga queuedir en ruvex.rc o SPOOLDIR.\r\n"
114:"Aviso: fullname est  vac¡o (ponga fullname en ruvex.rc o NAME).\r\n"
115:"Aviso: SOH-UUCP est  vac¡o.\r\n"
116:"Aviso: SOH-ham est  vac¡o.\r\n"
117:"Aviso: ham-ext est  vac¡o.\r\n"
118:"Aviso: uucp-ext est  vac¡o.\r\n"
119:"Aviso: uucpcall est  vac¡o; el correo no puede pasar a UUCP.\r\n"
120:"Aviso: sequence est  vac¡o.\r\n"

# --- lista de la cola ---
121:"Trabajos en la cola de correo %s\r\n\r\n"
122:"B Trabajo   Host             Destinatario              Remitente"
123:"La cola de correo est  vac¡a."
124:"%c %-9.9s %-16.16s %-25.25s %.24s\r\n"
125:"Hay m s trabajos en la cola de los que se muestran."
126:"Trabajo a quitar (!n fuerza, dn desbloquea, Enter fin):"
127:desbloquear
128:"No se puede borrar el archivo de bloqueo del trabajo %s."
129:"El trabajo %s est  bloqueado; ! antes del n£mero lo quita igualmente."
130:"No se puede borrar el archivo de trabajo de %s."

# --- cambio de carpeta, preguntas ---
131:"¨Reescribir los cambios de este buz¢n? "
132:"Orden: "
133:"Abriendo el mensaje..."
134:"Orden DOS (Enter abre un shell)"
135:"Separador sin cambios."
136:"No se puede crear un archivo de trabajo."
137:"Sin memoria para registrar un archivo de trabajo."
138:"Su %s ($NOMBRE toma una variable)"
139:"Esa variable de entorno no est  definida.  "
140:"Tomado del entorno: %s  "
141:"Se conserva el valor anterior.  "
142:"nombre completo"
143:"nombre de host"
145:"Ha llegado correo nuevo."

# --- pantalla de ayuda (filas 1 a 20) ---
146:"Ordenes de \002Ruvex\002; la tecla resaltada inicia cada una"
147:"  \002d\002  borrar mensaje(s)              \002u\002  recuperar mensaje(s)"
148:"  \002r\002  responder                      \002R\002  responder citando el mensaje"
149:"  \002f\002  reenviar mensaje(s)            \002m\002  escribir un mensaje nuevo"
150:"  \002F\002  enviar un archivo como mensaje \002A\002  adjuntar un archivo (MIME)"
176:"  \002s\002  guardar mensaje(s) en carpeta  \002b\002  guardar solo los textos"
151:"  \002p\002  imprimir mensaje(s)            \002/\002  buscar en los asuntos"
152:"  \002t\002  marcar y bajar                 \002T\002  desmarcar y bajar"
153:"  \002n\002  siguiente no le¡do             \002L\002  redibujar la pantalla"
154:"  \002c\002  cambiar de carpeta             \002C\002  cambiar carpeta y transporte"
155:"  \002w\002  reescribir y releer            \002S\002  cambiar el separador"
177:"  \002l\002  listar la cola de correo       \002a\002  editar el archivo de alias"
207:"  \002!\002  orden DOS o shell              \002M\002  color o monocromo"
156:"\002q\002 salir y reescribir    \002x\002 salir sin reescribir    \002i\002 informaci¢n"
157:"\002Enter\002 o \002Espacio\002 leer    \002Del\002 borrar    \002Ins\002 recuperar    \002F2\002 salida de v¡deo"
158:"\002Arriba\002/\002Abajo\002 mensaje    \002ReP g\002/\002AvP g\002 p gina    \002Inicio\002/\002Fin\002 primero/£ltimo"
159:"\002?\002 o \002F1\002 esta ayuda"
160:"Las ¢rdenes act£an sobre los mensajes marcados, o sobre el actual si no hay."

# --- salida de v¡deo, impresi¢n, errores cr¡ticos ---
161:"La salida directa de v¡deo est  ahora "
162:activada.
163:desactivada.
164:"Preparando la impresi¢n..."
165:"Copiando el mensaje %d para imprimir..."
167:"Error cr¡tico %d en la unidad %c:"
168:"Reintentando..."
169:"Aviso: print debe ser prn o LPT1 a LPT4, no\s"
170:"Impresora "
171:"error de entrada/salida"
172:"sin papel"
173:"apagada o no conectada"
174:"; pulse una tecla para reintentar, Esc desiste."
175:"Imprimiendo..."

# --- editor propio ---
178:"No hay memoria suficiente."
179:"Margen izquierdo (1-39)"
180:"Margen derecho (31-159)"
181:"Ancho del tabulador (3-19)"
182:"¨Descartar los cambios?"
183:"                        Teclas del editor propio"
184:" "
185:"  Flechas          mover el cursor          Inicio / Fin  inicio / fin de l¡nea"
186:"  ReP g / AvP g    p gina arriba / abajo    Ctrl+ReP g    primera l¡nea"
187:"  Ctrl+Izq/Der     palabra izq. / der.      Ctrl+AvP g    £ltima l¡nea"
188:"  Enter            partir / nueva l¡nea     Tab           siguiente tabulador"
189:"  Retroceso        borrar a la izq., unir   Supr          borrar en el cursor"
190:"  Ins              modo insertar o sobrescribir"
191:" "
192:"  Alt+D            borrar la l¡nea          Alt+N         insertar l¡nea vac¡a"
193:"  Alt+F            buscar texto (? vale cualquier car cter, sin may£sculas)"
194:"  Alt+W            ajuste de l¡nea s¡ / no"
195:"  Alt+L            margen izquierdo         Alt+R         margen derecho"
196:"  Alt+T            ancho del tabulador"
197:" "
198:"  Alt+Q            guardar y salir del editor"
199:"  Alt+X            salir sin guardar"
200:"  F1               esta ayuda"
201:" "
202:"  L¡nea de estado: W ajuste de l¡nea, I modo insertar, * texto cambiado"

# --- respuesta, alias, b£squeda del editor, lector ---
203:"Responder a: "
204:"# Archivo de alias creado por %s el %s"
205:"Lista de destinatarios demasiado larga con los alias (256 caracteres m ximo)."
206:"Buscar"
208:"Espacio p gina  Enter l¡nea  / buscar  a otra vez  h cabeceras  q o i volver"
209:"-- Fin del mensaje --  a otra vez, h cabeceras s¡/no, otra tecla vuelve"

# --- cuadro de elecci¢n MIME ---
210:"Mensaje MIME"
211:"Este mensaje declara contenido MIME:"
212:"   Content-Type:              %s"
213:"enviado con la codificaci¢n de transferencia"
214:"   Content-Transfer-Encoding: %s"
215:"¨Qu‚ se hace con ‚l?"
216:"Tiene %d opciones:"
217:"   1  mostrarlo como texto"
218:"   2  no mostrarlo"
219:"   3  pasarlo al visor, con la orden"
220:"      %s"
221:"Escape vac¡a el campo, Enter confirma."
222:"Su elecci¢n (1 a %d):"
223:"   (sin visor: el ajuste multimedia de ruvex.rc est  vac¡o,"
224:"    as¡ que no hay opci¢n 3)"

# --- adjuntos ---
225:"¨Qu‚ clase de archivo env¡a?"
226:"   1  text/plain      texto simple"
227:"   2  text/richtext   texto con formato"
228:"   3  image/gif       imagen GIF"
229:"   4  image/jpeg      imagen JPEG"
230:"   5  audio/voc       sonido VOC"
231:"   6  otro            escriba el tipo de contenido"
232:" "
233:"Ruvex codifica el archivo en el paso siguiente,"
234:"salvo que diga all¡ que ya est  codificado."
235:"Su elecci¢n (1 a 6):"
236:"Tipo de contenido (como application/zip)"
237:"   1  quoted-printable"
238:"   2  base64"
239:"Ruvex codifica el archivo con 1 o 2. Elija 3 o 4"
240:"s¢lo para un archivo que usted mismo codific¢."
241:"Su elecci¢n (1 a 4):"
242:"Tipo de contenido"
243:"Codificaci¢n de transferencia"
380:"   3  quoted-printable: el archivo ya lo est "
381:"   4  base64: el archivo ya lo est "
382:"%s no est  en %s tal cual; no se env¡a nada."
244:"Cc: "
245:"%s est  bloqueado o lo cambi¢ otro programa; no se reescribi¢."

# --- fila 22 de la ayuda, el aviso de la pantalla de informaci¢n (filas 9 a 21) ---
247:"Las teclas son las del texto 83 de ruvex.msg; Esc vac¡a un cuadro de pregunta."
248:"Ruvex lee y env¡a correo por un enlace UUCP y por la cola de correo"
249:"de una estaci¢n TCP/IP de radio por paquetes."
250:"Ajustes: ruvex.rc en el directorio personal (RUVEX lo da, si no HOME)."
251:"Textos y teclas de ¢rdenes: ruvex.msg en el mismo directorio."
252:"Directorio de correo, buz¢n y cola: los ajustes smtp, user y queuedir."
253:"Los mensajes se leen de una copia de trabajo; el buz¢n solo se reescribe"
254:"cuando usted lo pide (w, q), y entonces bajo sus bloqueos."
255:"Ruvex viene sin garant¡a. Puede copiarlo y pasarlo a otros en los"
256:"t‚rminos que lo acompa¤an."

# --- lista de la cola: una respuesta que no es un n£mero de trabajo ---
257:"\"%s\" no es un n£mero de trabajo."

# --- impresi¢n: el rechazo del spooler, un archivo de impresi¢n no escrito ---
258:"No impreso: %s"
259:"No se puede escribir el archivo de impresi¢n %s; no se imprimi¢ nada."

# --- l¡nea de ¢rdenes ---
290:"Uso: ruvex [-f buz¢n]  o  ruvex destinatarios [asunto]\n"

# --- editor propio: un guardado que fall¢ (el motivo) ---
280:"No guardado (%s). El texto se conserva: Alt+Q reintenta, Alt+X sale."

# --- al salir y al arrancar: archivos de trabajo, el buz¢n, el terminal ---
291:"No se puede crear un archivo de trabajo en %s: %s"
292:"No se puede leer el buz¢n %s: %s"
293:"No se puede abrir el terminal /dev/tty para la pantalla completa: %s"
294:"El tipo de terminal \"%s\" no se conoce."
295:"El terminal \"%s\" no sirve para la pantalla completa: no sit£a el cursor."
296:"El terminal tiene %d columnas y %d filas; hacen falta al menos 80 x 24."
297:"El terminal mide %d x %d: agr ndelo al menos a 80 x 24 para seguir."

# --- Integridad del buz¢n: la espera del bloqueo, la reescritura terminada al
# arrancar, el registro de recuperaci¢n, archivos que no son archivos normales ---
298:"Esperando el bloqueo de %s ..."
299:"La reescritura interrumpida de %s se ha terminado."
300:"Reescritura de %s sin terminar; Ruvex lo intenta de nuevo al pr¢ximo arranque."
301:"Sin registro de recuperaci¢n en %s: el buz¢n no se reescribe."
302:"%s no es un archivo normal; Ruvex no lo abre."

# --- env¡o: un destinatario que empieza por "-" (%s: el destinatario) ---
303:"No enviado a %s: una direcci¢n no puede empezar por \"-\"."

# --- listas en p ginas (%d: primero y £ltimo mostrados, total); cambio de carpeta
# --- sin abrir nada (%s: la carpeta pedida, %s: el buz¢n que sigue abierto) ---
430:"%d a %d de %d: PgDn y PgUp pasan la p gina."
431:"Carpeta %s no abierta; %s sigue abierto."

# --- teclas del editor adem s de su tabla: dos filas m s de su ayuda ---
400:"  Alt+U            deshacer el £ltimo cambio Alt+K        cortar la l¡nea"
401:"  Alt+P            pegar las l¡neas cortadas encima de la l¡nea del cursor"

# --- archivos de nombre fijo en el directorio de inicio (%s: la ruta) ---
330:"%s pertenece a otro usuario; Ruvex no lo toca ni escribe en ‚l."
331:"%s est  en uso por otro Ruvex; int‚ntalo cuando haya terminado."

# Recuperacion y archivo: una reescritura no terminada porque el buzon cambio; un
# archivo ajeno; un archivo en carpeta interrumpido.
310:"Reescritura de %s no terminada: el buzon cambio. Guardados: %s, %s"
311:"%s no se toca: no es un registro de recuperacion suyo."
312:"Un archivo interrumpido en %s se ha deshecho."

# --- env¡o: una lista de destinatarios con una direcci¢n mal formada (%s: esa direcci¢n) ---
360:"No enviado: la direcci¢n %s est  mal formada."
