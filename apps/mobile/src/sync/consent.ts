/** The policy version every cloud-rides consent is recorded under. */
export const RIDE_CONSENT_POLICY = "ride-cloud-v1";

/** The cloud-rides notice: a title and five paragraphs per interface locale. */
export const RIDE_CLOUD_V1 = Object.freeze({
  "es-MX": Object.freeze({
    title: "Guardar tus rodadas en la nube",
    paragraphs: Object.freeze([
      "Corvanta puede guardar en la nube cada rodada que termines, para que no se pierda si cambias o pierdes el teléfono.",
      "Qué se guarda: el resumen de la rodada (entrenamiento, fecha, duración, potencia, intensidad y carga), su archivo FIT original y el FTP que usaste. Si grabaste frecuencia cardiaca, va dentro del FIT.",
      "Dónde: en el servidor de Corvanta en Supabase, en Estados Unidos (us-east-2). En la app solo tu cuenta ve tus rodadas; el servicio de Corvanta lee el archivo FIT solo para verificar que llegó completo, y quien administra Corvanta en casa tiene acceso al servidor.",
      "Para qué: guardar y respaldar tus rodadas. No se usan para publicidad, no se venden y no son un servicio médico.",
      "Puedes retirar este permiso cuando quieras en Perfil → Cuenta. Al retirarlo ya no se suben rodadas nuevas (una subida que ya estaba en curso puede terminar de llegar en las siguientes dos horas, pero no se guarda como rodada); lo que ya está guardado no se borra solo, y borrarlo es una decisión aparte.",
    ]),
  }),
  en: Object.freeze({
    title: "Save your rides in the cloud",
    paragraphs: Object.freeze([
      "Corvanta can save every ride you finish in the cloud, so it is not lost if you change or lose your phone.",
      "What is saved: the ride summary (workout, date, duration, power, intensity and load), its original FIT file and the FTP you used. If you recorded heart rate, it is inside the FIT.",
      "Where: on Corvanta's server at Supabase, in the United States (us-east-2). In the app only your account sees your rides; the Corvanta service reads the FIT file only to check that it arrived complete, and whoever runs Corvanta at home has access to the server.",
      "What for: to save and back up your rides. They are not used for advertising, not sold, and this is not a medical service.",
      "You can withdraw this permission at any time in Profile → Account. After you withdraw it, new rides are no longer uploaded (an upload already under way may still arrive within the next two hours, but it is not saved as a ride); what is already saved is not deleted by itself, and deleting it is a separate choice.",
    ]),
  }),
});
